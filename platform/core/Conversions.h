#pragma once

#include <cstdint>
#include <string>

// The decimal text of a caption as an integer, as the runtime's StrToInt reads it: leading blanks
// skipped, an optional sign, decimal digits or "$" and hex digits, within the signed 32-bit range.
// Throws EConvertError "'%s' は整数ではありません" otherwise.
std::int32_t StrToInt(const std::string& text);
bool TryStrToInt(const std::string& text, std::int32_t& value);
std::string IntToStr(std::int64_t value);

// A text in double quotes that a terminal shows as it is: control characters, quotes, backslashes
// and bytes that are not UTF-8 become C-style escapes ("\n", "\x1b"), so the result is one line
// that cannot move the cursor or change the terminal's state.
std::string QuotedForTerminal(const std::string& text);
