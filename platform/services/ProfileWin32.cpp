// The profile functions on Windows are the system's own.
#include "platform/services/Profile.h"

#include "platform/core/WideText.h"

#include <windows.h>
// Ours are the functions of these names; the system's go by their W names here.
#undef GetPrivateProfileString
#undef WritePrivateProfileString

std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                    const std::string& path)
{
    wchar_t buffer[kProfileValueMax + 1];
    const std::wstring wideDefault = Utf8ToWide(std::string(defaultValue));
    const DWORD n = GetPrivateProfileStringW(Utf8ToWide(std::string(section)).c_str(),
                                             Utf8ToWide(std::string(key)).c_str(), wideDefault.c_str(), buffer,
                                             static_cast<DWORD>(std::size(buffer)), Utf8ToWide(path).c_str());
    return WideToUtf8(std::wstring(buffer, n));
}

bool WritePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                               const std::string& path)
{
    // The system would store a line break or a bracket as it stands and break the file's layout;
    // what our own writer refuses, this one refuses too.
    if (path.empty() || !profile_text::Write({}, section, key, value))
        return false;
    return WritePrivateProfileStringW(Utf8ToWide(std::string(section)).c_str(), Utf8ToWide(std::string(key)).c_str(),
                                      Utf8ToWide(std::string(value)).c_str(), Utf8ToWide(path).c_str()) != 0;
}
