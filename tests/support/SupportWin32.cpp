// What a test asks Windows: the temporary folder, handles, processes and file identities.
#include "tests/support/TempDir.h"
#include "tests/support/TestFiles.h"

#include <windows.h>

#include <filesystem>
#include <stdexcept>

std::string ReachableTempRoot()
{
    // No other user runs a test's helper here, so the user's own temporary folder does.
    return Utf8Of(std::filesystem::temp_directory_path());
}

void TempDir::Release() {}

int OpenHandleCount()
{
    DWORD count = 0;
    return GetProcessHandleCount(GetCurrentProcess(), &count) ? static_cast<int>(count) : -1;
}

long long RunningProcessId()
{
    return GetCurrentProcessId();
}

// The runtime makes none on Windows. Wine 8 says it made one that no call then finds.
bool MakeSymlink(const std::string& target, const std::string& link)
{
    if (!CreateSymbolicLinkW(NativePath(link).c_str(), NativePath(target).c_str(),
                             SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
        return false;
    const DWORD attributes = GetFileAttributesW(NativePath(link).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// The runtime's own call cannot open a folder for this.
void SetWrittenAgo(const std::string& path, std::chrono::seconds age)
{
    HANDLE file = CreateFileW(NativePath(path).c_str(), FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot open " + path);
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const ULONGLONG then =
        ((ULONGLONG{now.dwHighDateTime} << 32) | now.dwLowDateTime) - static_cast<ULONGLONG>(age.count()) * 10'000'000;
    const FILETIME written{static_cast<DWORD>(then), static_cast<DWORD>(then >> 32)};
    const bool done = SetFileTime(file, nullptr, nullptr, &written);
    CloseHandle(file);
    if (!done)
        throw std::runtime_error("cannot date " + path);
}

std::string ThisProgram()
{
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return Utf8Of(path);
}

std::optional<std::uint64_t> FileId(const std::string& path)
{
    HANDLE file = CreateFileW(NativePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    if (!known)
        return std::nullopt;
    return (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
}

// An administrator is refused by a read-only file like anyone else.
bool IsRoot()
{
    return false;
}

bool SetImmutable(const std::string&, bool)
{
    return false;
}
