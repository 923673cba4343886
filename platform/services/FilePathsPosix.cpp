#include "platform/services/FilePathsPosix.h"

#include "platform/services/Files.h"
#include "platform/services/InOutCodes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>

namespace file_paths {
namespace {

using namespace inout_codes;

// The kernel's rule for protected links: in a folder that is sticky and world-writable (like
// /tmp), a link is followed only when it belongs to the follower or to the folder's owner, so
// that nobody can plant one there that leads another user's writes elsewhere.
bool MayFollow(const std::string& link, const struct stat& linkStat)
{
    if (linkStat.st_uid == geteuid())
        return true;
    struct stat folder {};
    if (stat(SplitPath(link).dir.c_str(), &folder) != 0)
        return false;
    constexpr mode_t kShared = S_ISVTX | S_IWOTH;
    return (folder.st_mode & kShared) != kShared || folder.st_uid == linkStat.st_uid;
}

}  // namespace

PathParts SplitPath(const std::string& path)
{
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string SiblingPath(const std::string& path, const std::string& name)
{
    auto slash = path.rfind('/');
    return slash == std::string::npos ? name : path.substr(0, slash + 1) + name;
}

bool IsDirectory(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsLink(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string ResolveLinks(const std::string& path)
{
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        if (!MayFollow(current, st))
            throw EInOutError(kAccessDenied);
        char buffer[PATH_MAX];
        ssize_t length = readlink(current.c_str(), buffer, sizeof buffer);
        if (length < 0)
            RaiseInOutError(errno);
        if (length == static_cast<ssize_t>(sizeof buffer))
            throw EInOutError(kPathNotFound);
        std::string target(buffer, static_cast<std::size_t>(length));
        if (target.front() != '/' && current.find('/') != std::string::npos)
            target = SplitPath(current).dir + "/" + target;
        current = std::move(target);
    }
    throw EInOutError(kPathNotFound);
}

}  // namespace file_paths
