#include "tests/support/RunAs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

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

fs::path ReachableTempRoot()
{
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    // TMPDIR may itself point into a private folder.
    return !ec && EveryoneCanEnter(temp) ? temp : fs::path("/tmp");
}

}  // namespace

ReachableCopy::ReachableCopy(const std::string& program)
{
    std::string pattern = (ReachableTempRoot() / "zim-runas-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed for a copy of " + program);
    dir_ = pattern;
    chmod(dir_.c_str(), 0755);
    path_ = dir_ + "/" + fs::path(program).filename().string();
    fs::copy_file(program, path_);
    chmod(path_.c_str(), 0755);
}

ReachableCopy::~ReachableCopy()
{
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
}

bool CanRunAsAnotherUser()
{
    return geteuid() == 0 && std::system("command -v setpriv >/dev/null 2>&1") == 0;
}

std::string AsUser(unsigned id)
{
    const std::string n = std::to_string(id);
    return "setpriv --reuid=" + n + " --regid=" + n + " --clear-groups";
}
