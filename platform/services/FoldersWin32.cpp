// The program's own folders (Files.h) on Windows' own calls.
#include "platform/services/Files.h"

#include "platform/core/WideText.h"
#include "platform/services/ReplacementName.h"

#include <windows.h>

#include <string>

std::string ExecutablePath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            return {};
        if (n < path.size()) {
            path.resize(n);
            return WideToUtf8(path);
        }
        path.resize(path.size() * 2);
    }
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("\\/");
    if (slash == std::string::npos)
        return ".";
    // "C:\name" lies in "C:\", not in the drive's current folder "C:".
    if (slash == 0 || (slash == 2 && path[1] == ':'))
        return path.substr(0, slash + 1);
    return path.substr(0, slash);
}

bool CanWriteFolder(const std::string& folder)
{
    // Only a try tells: access lists, a read-only medium and virtualised program folders all
    // have a say, and none of them shows in the folder's attributes.
    const std::string probe = folder + "\\" + ReplacementName("write-probe", GetCurrentProcessId());
    HANDLE h = CreateFileW(Utf8ToWide(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(h);
    return true;
}

std::string UserConfigFolder()
{
    wchar_t buffer[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"APPDATA", buffer, MAX_PATH);
    return n > 0 && n < MAX_PATH ? WideToUtf8(std::wstring(buffer, n)) : std::string();
}

void MakeFolders(const std::string& folder)
{
    for (std::size_t slash = folder.find_first_of("\\/", 1);; slash = folder.find_first_of("\\/", slash + 1)) {
        const std::string part = folder.substr(0, slash);
        // A drive ("C:") exists or not; creating it says nothing.
        if (!(part.size() == 2 && part[1] == ':') && !CreateDirectoryW(Utf8ToWide(part).c_str(), nullptr) &&
            GetLastError() != ERROR_ALREADY_EXISTS)
            return;
        if (slash == std::string::npos)
            return;
    }
}
