// The file operations on Windows' own calls: the error codes are the system's.
#include "platform/services/Files.h"

#include "platform/core/WideText.h"
#include "platform/services/InOutCodes.h"
#include "platform/services/ReplacementName.h"

#include <windows.h>

#include <optional>
#include <string>
#include <utility>

namespace {

using namespace inout_codes;

// A store takes milliseconds; a temporary file this old was left by a store that never ended.
constexpr ULONGLONG kStaleAfter100ns = 10ULL * 60 * 10'000'000;

[[noreturn]] void RaiseSystemError(DWORD code)
{
    // The disk-full codes read as the runtime's own, as a short write does.
    if (code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL)
        throw EInOutError(kDiskFull);
    throw EInOutError(static_cast<int>(code));
}

[[noreturn]] void RaiseLastError()
{
    RaiseSystemError(GetLastError());
}

std::wstring Wide(const std::string& path)
{
    return Utf8ToWide(path);
}

std::size_t LastSeparator(const std::string& path)
{
    return path.find_last_of("\\/");
}

std::string DirectoryOf(const std::string& path)
{
    auto slash = LastSeparator(path);
    return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

std::string BaseOf(const std::string& path)
{
    auto slash = LastSeparator(path);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string SiblingPath(const std::string& path, const std::string& name)
{
    auto slash = LastSeparator(path);
    return slash == std::string::npos ? name : path.substr(0, slash + 1) + name;
}

// The record file is opened the way the game always opened it: read and write access, reading
// and writing shared with other programs.
HANDLE OpenShared(const std::string& path, DWORD disposition)
{
    return CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A directory or a device would hang or mislead the reader.
void CheckOpened(HANDLE file)
{
    if (GetFileType(file) != FILE_TYPE_DISK)
        throw EInOutError(kAccessDenied);
}

class Handle {
public:
    explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle()
    {
        if (Valid())
            CloseHandle(h_);
    }
    bool Valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    // For a store that is already failing: its own error is the one to report.
    void Discard() noexcept
    {
        if (Valid())
            CloseHandle(std::exchange(h_, INVALID_HANDLE_VALUE));
    }
    HANDLE Get() const { return h_; }
    void Close()
    {
        HANDLE h = std::exchange(h_, INVALID_HANDLE_VALUE);
        if (h != INVALID_HANDLE_VALUE && !CloseHandle(h))
            RaiseLastError();
    }

private:
    HANDLE h_;
};

void WriteAllAt(HANDLE file, const void* data, std::size_t size)
{
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN))
        RaiseLastError();
    auto bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        DWORD written = 0;
        if (!WriteFile(file, bytes + done, static_cast<DWORD>(size - done), &written, nullptr))
            RaiseLastError();
        if (written == 0)
            throw EInOutError(kDiskFull);
        done += written;
    }
}

void FlushOrRaise(HANDLE file)
{
    if (!FlushFileBuffers(file))
        RaiseLastError();
}

// The way for a file that cannot be renamed over (another program holds it open without
// letting it be deleted): the new bytes over the old ones first, then the length.
void OverwriteInPlace(Handle& file, const void* data, std::size_t size)
{
    WriteAllAt(file.Get(), data, size);
    if (!SetEndOfFile(file.Get()))
        RaiseLastError();
    FlushOrRaise(file.Get());
    file.Close();
}

// The open file's content when it has exactly `size` bytes; nothing when it has another length
// or cannot be read (whatever went wrong, the replacement will say it).
std::optional<std::string> ContentOfLength(HANDLE file, std::size_t size)
{
    LARGE_INTEGER length{};
    if (!GetFileSizeEx(file, &length) || length.QuadPart != static_cast<LONGLONG>(size))
        return std::nullopt;
    std::string content(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        DWORD n = 0;
        if (!ReadFile(file, content.data() + done, static_cast<DWORD>(size - done), &n, nullptr) || n == 0)
            return std::nullopt;
        done += n;
    }
    return content;
}

// The temporary file until it has been renamed over the old one: deleted on any other way out,
// so that a failed store leaves nothing behind. It is closed first: it was opened without delete
// sharing, so it cannot go while open.
class Replacement {
public:
    Replacement(HANDLE file, std::string path) : file_(file), path_(std::move(path)) {}
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;
    ~Replacement()
    {
        if (!path_.empty())
            Discard();
    }
    HANDLE Get() const { return file_.Get(); }
    const std::string& Path() const { return path_; }
    void Close() { file_.Close(); }
    void Committed() { path_.clear(); }
    void Discard()
    {
        file_.Discard();
        DeleteFileW(Wide(path_).c_str());
        path_.clear();
    }

private:
    Handle file_;
    std::string path_;
};

bool ProcessGone(long long pid)
{
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr)
        return GetLastError() == ERROR_INVALID_PARAMETER;
    const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

// The one stale rule: a name of ours for this file, a plain file, and its process gone or the
// file older than any replacement takes.
void RemoveStaleIn(const std::string& dir, const std::string& base)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(Wide(dir + "\\." + base + ".zimbrot-tmp-*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    FILETIME nowFt;
    GetSystemTimeAsFileTime(&nowFt);
    const ULONGLONG now = (ULONGLONG{nowFt.dwHighDateTime} << 32) | nowFt.dwLowDateTime;
    do {
        const std::string name = WideToUtf8(found.cFileName);
        const long long owner = ReplacementOwner(name, base);
        if (owner <= 0 || (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
            continue;
        const ULONGLONG written =
            (ULONGLONG{found.ftLastWriteTime.dwHighDateTime} << 32) | found.ftLastWriteTime.dwLowDateTime;
        // Our own id on an old file is an earlier process that had the same id.
        const bool ownerGone = owner != GetCurrentProcessId() && ProcessGone(owner);
        if (ownerGone || now - written > kStaleAfter100ns)
            DeleteFileW(Wide(dir + "\\" + name).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

bool IsDirectory(const std::string& path)
{
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

TFileHandle TFileHandle::OpenExisting(const std::string& path)
{
    if (path.empty())
        throw EInOutError(kPathNotFound);
    HANDLE h = OpenShared(path, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE)
        RaiseLastError();
    TFileHandle file(reinterpret_cast<std::intptr_t>(h));
    CheckOpened(h);
    return file;
}

TFileHandle::TFileHandle(TFileHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

TFileHandle& TFileHandle::operator=(TFileHandle&& other) noexcept
{
    if (this != &other) {
        if (fd_ != -1)
            CloseHandle(reinterpret_cast<HANDLE>(fd_));
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

TFileHandle::~TFileHandle()
{
    if (fd_ != -1)
        CloseHandle(reinterpret_cast<HANDLE>(fd_));
}

void TFileHandle::ReadRecord(void* record, std::size_t size)
{
    auto bytes = static_cast<char*>(record);
    std::size_t done = 0;
    while (done < size) {
        DWORD n = 0;
        if (!ReadFile(reinterpret_cast<HANDLE>(fd_), bytes + done, static_cast<DWORD>(size - done), &n, nullptr))
            RaiseLastError();
        if (n == 0)
            throw EInOutError(kReadPastEnd);
        done += n;
    }
}

void TFileHandle::Close()
{
    std::intptr_t fd = std::exchange(fd_, -1);
    if (fd != -1 && !CloseHandle(reinterpret_cast<HANDLE>(fd)))
        RaiseLastError();
}

void ReplaceFileContent(const std::string& path, const void* data, std::size_t size, TReplaceWay way,
                        const TKeepOld& keepOld)
{
    if (path.empty())
        throw EInOutError(kPathNotFound);
    const bool inPlaceAllowed = way == TReplaceWay::InPlaceAllowed;

    // 1. The target: the path as it stands. Step 8 replaces a link itself rather than what it
    // names, and making one takes a privilege, so no link is followed by hand here.
    const std::string& target = path;
    const std::string dir = DirectoryOf(target);
    const std::string base = BaseOf(target);

    // 2. The old file, opened as the store always opened it: a read-only file is refused with 5
    // and one another program holds without sharing with 32, as an in-place write would be.
    Handle old(OpenShared(target, OPEN_EXISTING));
    const bool exists = old.Valid();
    if (!exists) {
        const DWORD err = GetLastError();
        if (err != ERROR_FILE_NOT_FOUND)
            RaiseSystemError(err);
        if (!IsDirectory(dir))
            throw EInOutError(kPathNotFound);
    } else {
        CheckOpened(old.Get());
        // 3. Nothing new to keep: no write and no flush (a best count that did not rise, a
        // window closed where it opened, a higher count another copy stored).
        if (NothingNewToKeep(ContentOfLength(old.Get(), size), data, size, keepOld)) {
            old.Close();
            return;
        }
    }

    // 4. Stale temporary files go.
    RemoveStaleIn(dir, base);

    // 5. The new file beside the old one. The name carries the process id and a random count,
    // and CREATE_NEW settles any remaining clash, so two programs in one folder never share one.
    // A folder that takes no new file leaves the in-place way.
    HANDLE created = INVALID_HANDLE_VALUE;
    std::string tempPath;
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = SiblingPath(target, ReplacementName(base, GetCurrentProcessId()));
        created =
            CreateFileW(Wide(tempPath).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (created != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    if (created == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        if (exists && inPlaceAllowed && err == ERROR_ACCESS_DENIED)
            return OverwriteInPlace(old, data, size);
        RaiseSystemError(err);
    }
    Replacement temp(created, tempPath);

    // 6. The old file's owner and permissions: none to copy; the new file takes the folder's
    // inherited access list, as any new file there does.

    // 7. The new bytes, flushed.
    WriteAllAt(temp.Get(), data, size);
    FlushOrRaise(temp.Get());
    temp.Close();

    // 8. The rename over the old file, once our own handle no longer stands in its way. One that
    // another program has open with sharing but without letting it be replaced: the in-place
    // way, on the file opened again.
    if (exists)
        old.Close();
    if (!MoveFileExW(Wide(temp.Path()).c_str(), Wide(target).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD err = GetLastError();
        if (exists && inPlaceAllowed && (err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION)) {
            temp.Discard();
            Handle again(OpenShared(target, OPEN_EXISTING));
            if (!again.Valid())
                RaiseLastError();
            return OverwriteInPlace(again, data, size);
        }
        RaiseSystemError(err);
    }
    temp.Committed();

    // 9. The rename flushed: MOVEFILE_WRITE_THROUGH returned only once it had reached the disk.
}

void RemoveStaleReplacements(const std::string& path)
{
    if (!path.empty())
        RemoveStaleIn(DirectoryOf(path), BaseOf(path));
}
