// The file operations on POSIX calls: errno values become the Windows-style codes (InOutCodesPosix.cpp).
#include "platform/services/Files.h"

#include "platform/services/FilePathsPosix.h"
#include "platform/services/FileSync.h"
#include "platform/services/InOutCodes.h"
#include "platform/services/ReplacementName.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <utility>

namespace {

using namespace file_paths;
using namespace inout_codes;

// A store takes milliseconds; a temporary file this old was left by a store that never ended.
constexpr std::time_t kStaleAfterSeconds = 10 * 60;

// A missing directory on the way is "path not found", as Windows reports it, not a missing file.
[[noreturn]] void RaiseOpenError(int err, const std::string& path)
{
    if (err == ENOENT && !IsDirectory(SplitPath(path).dir))
        throw EInOutError(kPathNotFound);
    RaiseInOutError(err);
}

// Another program that asked for the file alone: an exclusive flock, or a write lock on it.
bool HeldExclusively(int fd)
{
    if (flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return true;
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

// Refuses what an open of the record file should not take: something that is not a plain file
// (a directory or a pipe would hang or mislead the reader), or a file another program holds.
void CheckOpened(int fd)
{
    struct stat st {};
    if (fstat(fd, &st) != 0)
        RaiseInOutError(errno);
    if (!S_ISREG(st.st_mode))
        throw EInOutError(kAccessDenied);
    if (HeldExclusively(fd))
        throw EInOutError(kSharingViolation);
    // Non-blocking was only there to turn a lease held by another program into an error.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
}

int OpenForReadWrite(const std::string& path, int flags = 0)
{
    return open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | flags);
}

void CloseOrRaise(int fd)
{
    // Linux releases the descriptor even when close is interrupted.
    if (close(fd) != 0 && errno != EINTR)
        RaiseInOutError(errno);
}

void FlushOrRaise(int fd)
{
    // EINVAL: the file system has nothing to flush this way.
    if (fsync(fd) != 0 && errno != EINVAL)
        RaiseInOutError(errno);
}

void WriteAllAt(int fd, const void* data, std::size_t size, off_t offset)
{
    auto bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = pwrite(fd, bytes + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            RaiseInOutError(errno);
        if (n == 0)
            throw EInOutError(kDiskFull);
        done += static_cast<std::size_t>(n);
    }
}

// Closes the descriptor on every way out; errors are the caller's business only where it asks.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    int Get() const { return fd_; }
    void Close()
    {
        int fd = std::exchange(fd_, -1);
        CloseOrRaise(fd);
    }

private:
    int fd_;
};

// The temporary file until it has been renamed over the old one: deleted on any other way out,
// so that a failed store leaves nothing behind.
class Replacement {
public:
    Replacement(int fd, std::string path) : file_(fd), path_(std::move(path)) {}
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;
    ~Replacement()
    {
        if (!path_.empty())
            unlink(path_.c_str());
    }
    int Get() const { return file_.Get(); }
    const std::string& Path() const { return path_; }
    void Close() { file_.Close(); }
    void Committed() { path_.clear(); }
    void Discard()
    {
        unlink(path_.c_str());
        path_.clear();
    }

private:
    Descriptor file_;
    std::string path_;
};

// The way for a file whose directory takes no new file, or that is a mount point of its own:
// the new bytes over the old ones first, then the length, so that no moment leaves it empty.
void OverwriteInPlace(Descriptor& file, const void* data, std::size_t size)
{
    WriteAllAt(file.Get(), data, size, 0);
    while (ftruncate(file.Get(), static_cast<off_t>(size)) != 0) {
        if (errno != EINTR)
            RaiseInOutError(errno);
    }
    FlushOrRaise(file.Get());
    file.Close();
}

// The one stale rule: a name of ours for this file, a plain file, and its process gone or the
// file older than any replacement takes.
void RemoveStaleIn(const std::string& dirPath, const std::string& base)
{
    DIR* dir = opendir(dirPath.c_str());
    if (dir == nullptr)
        return;
    const std::time_t now = std::time(nullptr);
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        const long long owner = ReplacementOwner(name, base);
        if (owner <= 0)
            continue;
        struct stat st {};
        if (fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        // Our own id on an old file is an earlier process that had the same id.
        bool ownerGone = owner != getpid() && kill(static_cast<pid_t>(owner), 0) != 0 && errno == ESRCH;
        if (ownerGone || now - st.st_mtime > kStaleAfterSeconds)
            unlinkat(dirfd(dir), name.c_str(), 0);
    }
    closedir(dir);
}

// The open file's content when it has exactly `size` bytes; nothing when it has another length
// or cannot be read (whatever went wrong, the replacement will say it).
std::optional<std::string> ContentOfLength(int fd, const struct stat& st, std::size_t size)
{
    if (st.st_size != static_cast<off_t>(size))
        return std::nullopt;
    std::string content(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = pread(fd, content.data() + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        done += static_cast<std::size_t>(n);
    }
    return content;
}

}  // namespace

TFileHandle TFileHandle::OpenExisting(const std::string& path)
{
    if (path.empty())
        throw EInOutError(kPathNotFound);
    int fd = OpenForReadWrite(path);
    if (fd < 0)
        RaiseOpenError(errno, path);
    TFileHandle file(fd);
    CheckOpened(fd);
    return file;
}

TFileHandle::TFileHandle(TFileHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

TFileHandle& TFileHandle::operator=(TFileHandle&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

TFileHandle::~TFileHandle()
{
    if (fd_ >= 0)
        close(fd_);
}

void TFileHandle::ReadRecord(void* record, std::size_t size)
{
    auto bytes = static_cast<char*>(record);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = read(fd_, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            RaiseInOutError(errno);
        if (n == 0)
            throw EInOutError(kReadPastEnd);
        done += static_cast<std::size_t>(n);
    }
}

void TFileHandle::Close()
{
    int fd = std::exchange(fd_, -1);
    if (fd >= 0)
        CloseOrRaise(fd);
}

namespace {

void ReplaceHere(const std::string& path, const void* data, std::size_t size, TReplaceWay way, const TKeepOld& keepOld)
{
    if (path.empty())
        throw EInOutError(kPathNotFound);
    const bool inPlaceAllowed = way == TReplaceWay::InPlaceAllowed;

    // 1. The target: links followed by hand (under the kernel's rule for protected links), so
    // that a dangling link names the file to make and the new file lands beside the real one.
    const std::string target = ResolveLinks(path);
    const auto [dir, base] = SplitPath(target);

    // 2. The old file, opened for writing: renaming over it would pass by its own permission,
    // so it must be writable, as an in-place write would need. A link put in its place since
    // step 1 is not followed.
    Descriptor old(OpenForReadWrite(target, O_NOFOLLOW));
    const bool exists = old.Get() >= 0;
    struct stat oldStat {};
    if (!exists) {
        int err = errno;
        if (err == ELOOP && IsLink(target))
            throw EInOutError(kAccessDenied);
        if (err != ENOENT)
            RaiseInOutError(err);
        if (!IsDirectory(dir))
            throw EInOutError(kPathNotFound);
    } else {
        CheckOpened(old.Get());
        if (fstat(old.Get(), &oldStat) != 0)
            RaiseInOutError(errno);
        // 3. Nothing new to keep: no write and no flush (a best count that did not rise, a
        // window closed where it opened, a higher count another copy stored).
        if (NothingNewToKeep(ContentOfLength(old.Get(), oldStat, size), data, size, keepOld)) {
            old.Close();
            return;
        }
    }

    // 4. Stale temporary files go.
    RemoveStaleIn(dir, base);

    // 5. The new file beside the old one. The name carries the process id and a random count,
    // and O_EXCL settles any remaining clash, so two programs (or two replacements) in one
    // folder never share one. A folder that takes no new file leaves the in-place way.
    int created = -1;
    std::string tempPath;
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = SiblingPath(target, ReplacementName(base, getpid()));
        created = open(tempPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (created >= 0 || errno != EEXIST)
            break;
    }
    if (created < 0) {
        int err = errno;
        if (exists && inPlaceAllowed && (err == EACCES || err == EPERM))
            return OverwriteInPlace(old, data, size);
        if (err == ENOENT)
            throw EInOutError(kPathNotFound);
        RaiseInOutError(err);
    }
    Replacement temp(created, tempPath);

    // 6. The old file's owner and permission bits: a file shared by a group must stay the
    // group's; where the owner cannot be kept, writing in place is the lesser evil when it is safe.
    if (exists) {
        struct stat tempStat {};
        if (fstat(temp.Get(), &tempStat) != 0)
            RaiseInOutError(errno);
        if ((tempStat.st_uid != oldStat.st_uid || tempStat.st_gid != oldStat.st_gid) &&
            fchown(temp.Get(), oldStat.st_uid, oldStat.st_gid) != 0 && inPlaceAllowed) {
            temp.Discard();
            return OverwriteInPlace(old, data, size);
        }
        if (fchmod(temp.Get(), oldStat.st_mode & 07777) != 0)
            RaiseInOutError(errno);
    }

    // 7. The new bytes, flushed.
    WriteAllAt(temp.Get(), data, size, 0);
    FlushOrRaise(temp.Get());
    temp.Close();

    // 8. The rename over the old file. One that is a mount point of its own, or in a sticky
    // folder under another owner, cannot be renamed over: the in-place way.
    if (rename(temp.Path().c_str(), target.c_str()) != 0) {
        int err = errno;
        if (exists && inPlaceAllowed && (err == EBUSY || err == EXDEV || err == EACCES || err == EPERM)) {
            temp.Discard();
            return OverwriteInPlace(old, data, size);
        }
        RaiseInOutError(err);
    }
    temp.Committed();

    // 9. The rename flushed: the folder must reach the disk, or a power cut could bring back
    // the old name.
    Descriptor folder(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() >= 0)
        FlushOrRaise(folder.Get());
}

}  // namespace

void ReplaceFileContent(const std::string& path, const void* data, std::size_t size, TReplaceWay way,
                        const TKeepOld& keepOld)
{
    // Where these files are a working copy (a page's), the store is not done until the place
    // that keeps them has it too.
    ReplaceThenSync(
        path, [&] { ReplaceHere(path, data, size, way, keepOld); },
        [&](std::string_view old) { ReplaceHere(path, old.data(), old.size(), way, {}); }, keepOld);
}

void RemoveStaleReplacements(const std::string& path)
{
    if (path.empty())
        return;
    std::string target;
    try {
        target = ResolveLinks(path);
    } catch (const EInOutError&) {
        return;
    }
    const auto [dir, base] = SplitPath(target);
    RemoveStaleIn(dir, base);
}
