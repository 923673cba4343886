#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/core/Exception.h"

// Small file operations in the manner of the Windows file functions the game was designed on:
// every failure raises EInOutError with a Windows-style code, so the player sees the runtime's
// texts ("ﾌｧｲﾙが見つかりません", "ﾌｧｲﾙへのｱｸｾｽが拒否されました", ...).

// The Windows-style code for an errno value: 2 missing file, 3 bad name or missing directory,
// 4 too many open files, 5 access refused, 32 held by another program, 101 disk full, and the
// nearest Windows code for the rest. An errno with no counterpart keeps its number with the
// "application-defined" bit 29 set, so it can never be mistaken for a system code.
int InOutErrorCode(int err);
[[noreturn]] void RaiseInOutError(int err);

// One open file. Closed by Close(), which reports the close's error, or by the destructor,
// which cannot and drops it.
class TFileHandle {
public:
    // Opens an existing regular file with read and write access, so a file that could only be
    // read is refused with code 5. A file locked exclusively by another program (flock, or a
    // record lock over it) is refused with code 32.
    static TFileHandle OpenExisting(const std::string& path);

    TFileHandle(TFileHandle&& other) noexcept;
    TFileHandle& operator=(TFileHandle&& other) noexcept;
    ~TFileHandle();

    // Reads one record of `size` bytes; fewer bytes before the end of the file raise code 100.
    void ReadRecord(void* record, std::size_t size);
    void Close();

private:
    // The system's own handle for the open file: a descriptor, or a Windows HANDLE.
    explicit TFileHandle(std::intptr_t fd) : fd_(fd) {}
    std::intptr_t fd_ = -1;
};

// What ReplaceFileContent may do where a new file cannot take the old one's place: the
// directory takes no new file, the new file cannot keep the old one's owner, or the old file
// cannot be renamed over (a mount point of its own, a sticky directory).
enum class TReplaceWay {
    // Fail (or, for the owner, let the new file be the writer's): for text whose reader would be
    // misled by new bytes followed by an old tail.
    RenameOnly,
    // Overwrite the old file in place, new bytes first and then the length: for a record at the
    // head of the file, which that order never leaves empty or short.
    InPlaceAllowed,
};

// Whether a replace keeps the old content after all, shown it when it has exactly the new
// content's length and other bytes: for a record that must never go down.
using TKeepOld = std::function<bool(std::string_view old)>;

// Replaces the whole content of the file at `path` with `size` bytes, so that an error, a kill
// or a power cut at any moment leaves either the old content or the new one, never an empty or
// partial file. A missing file is created. An existing file is first opened for writing, so one
// that could not be written in place is refused as such (code 5 when read-only or immutable, 32
// when another program holds it); when it then holds exactly these bytes already, or bytes of
// the same length that `keepOld` keeps, nothing is written or flushed. Otherwise a new file is
// made beside it (a name only this routine makes, see IsReplacementName), given the old file's
// permission bits and owner, flushed and renamed over it, and the directory flushed. A symbolic
// link, dangling or not, is followed and its target replaced, except where the kernel's rule for
// protected links would not follow it (in a sticky world-writable folder, a link that belongs
// neither to this user nor to the folder's owner): that refuses the store with code 5. Stale
// temporary files beside the target are removed first. Where the files are a working copy of
// the place that keeps them (FileSync.h), a store that changed the file also reaches that place,
// or is undone and fails with its refusal's code.
void ReplaceFileContent(const std::string& path, const void* data, std::size_t size, TReplaceWay way,
                        const TKeepOld& keepOld = {});

// Deletes the temporary files an interrupted ReplaceFileContent(path, ...) left beside `path`.
// A file is stale when its name is one that ReplaceFileContent makes for this file, it is a
// plain file, and the process named in it has ended or it is older than any replacement takes
// (10 minutes). Errors are ignored.
void RemoveStaleReplacements(const std::string& path);

// True if `name` is the name of a temporary file that ReplaceFileContent makes for a file
// called `baseName` (both without a directory): "." baseName ".zimbrot-tmp-" then the process
// id in decimal, "-" and 16 lowercase hexadecimal digits.
bool IsReplacementName(const std::string& name, const std::string& baseName);

// The running program's own file, or empty when it cannot be told.
std::string ExecutablePath();

// The folder of a path: "." for a bare name, "/" for a name in the root.
std::string FolderOf(const std::string& path);
// True when this process may make files in `folder`.
bool CanWriteFolder(const std::string& folder);
// The user's own folder for settings: $XDG_CONFIG_HOME when it is an absolute path, else
// ~/.config; empty when no home folder is known.
std::string UserConfigFolder();
// Makes `folder` and its missing parents, private to the user. Errors are left to whatever
// writes there next, which reports its own path.
void MakeFolders(const std::string& folder);
