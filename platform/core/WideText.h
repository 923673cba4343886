#pragma once

#include <string>

// Our texts are UTF-8; the Windows calls take UTF-16. Invalid bytes become U+FFFD.
std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);
