#pragma once

#include <string>

// The paths of the POSIX file operations: split, and links followed as the kernel would.
namespace file_paths {

struct PathParts {
    std::string dir;
    std::string base;
};

PathParts SplitPath(const std::string& path);
// `name` in the directory of `path`, spelt the way `path` is.
std::string SiblingPath(const std::string& path, const std::string& name);
bool IsDirectory(const std::string& path);
bool IsLink(const std::string& path);
// Follows symbolic links by hand, so that a dangling link still names the file to create and
// the replacement lands beside the real file rather than over the link. The kernel never sees
// these links, so its rule for protected links is applied here: a link it would not follow
// refuses the store.
std::string ResolveLinks(const std::string& path);

}  // namespace file_paths
