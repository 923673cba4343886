// What only POSIX systems offer a test folder: mounts, immutable flags, and reach for other users.
#include "tests/support/TempDir.h"

#include "tests/support/TestFiles.h"

#include <sys/mount.h>
#include <sys/stat.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Every folder from the root down to `dir` lets others through.
bool EveryoneCanEnter(const fs::path& dir)
{
    for (fs::path p = fs::absolute(dir);; p = p.parent_path()) {
        struct stat st {};
        if (stat(p.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0)
            return false;
        if (p == p.root_path())
            return true;
    }
}

}  // namespace

std::string ReachableTempRoot()
{
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    // TMPDIR may itself point into a private folder.
    return !ec && EveryoneCanEnter(temp) ? temp.string() : std::string("/tmp");
}

void TempDir::Release()
{
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it)
        umount2(it->c_str(), MNT_DETACH);
    if (IsRoot())
        Shell("chattr -R -i " + ShellQuote(path_) + " 2>/dev/null");
}

bool TempDir::Mount(const std::string& name, const std::string& type, const std::string& options,
                    const std::string& source)
{
    std::string target = File(name);
    fs::create_directories(target);
    if (mount(source.c_str(), target.c_str(), type.c_str(), 0, options.c_str()) != 0)
        return false;
    mounts_.push_back(target);
    return true;
}

bool TempDir::BindMount(const std::string& source, const std::string& name, bool readOnly)
{
    std::string target = File(name);
    if (mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return false;
    mounts_.push_back(target);
    if (readOnly && mount(nullptr, target.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        return false;
    return true;
}
