/*
 * Copies a helper program into a folder every user can enter, builds the setpriv prefix that runs
 * a command line as another user, and runs a function in a forked child as kNobody. ReachableCopy
 * owns its folder from construction to destruction, and CanRunAsAnotherUser tells whether root and
 * setpriv are there for AsUser's prefix.
 */
#include "tests/support/RunAs.h"

#include "tests/support/TempDir.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

ReachableCopy::ReachableCopy(const std::string& program)
{
    // mkdtemp replaces the XXXXXX in place, so after the call pattern holds the new folder's name.
    std::string pattern = ReachableTempRoot() + "/zim-runas-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed for a copy of " + program);
    dir_ = pattern;
    // mkdtemp makes the folder 0700; 0755 lets other users enter it and run the copy.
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

std::optional<bool> RunAsNobody(const std::function<bool()>& body)
{
    pid_t child = fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        // The group goes first, because once the user id is dropped the process may no longer
        // change its group.
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0)
            _exit(2);
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    // Exit status 2 means the switch of user failed; it, a signal or a failed wait all give
    // nothing instead of a result.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) > 1)
        return std::nullopt;
    return WEXITSTATUS(status) == 0;
}
