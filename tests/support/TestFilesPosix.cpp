// What a test asks a POSIX system, and the shell.
#include "tests/support/TestFiles.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

int OpenHandleCount()
{
    int count = 0;
    // Each entry of /proc/self/fd is one open descriptor; the one this iteration itself holds is
    // counted too, so only differences between two calls mean anything.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

long long RunningProcessId()
{
    // The parent's id names a process that is alive while this one runs.
    return getppid();
}

bool MakeSymlink(const std::string& target, const std::string& link)
{
    std::error_code ec;
    // The error_code form turns a refusal into false instead of an exception.
    std::filesystem::create_symlink(target, link, ec);
    return !ec;
}

void SetWrittenAgo(const std::string& path, std::chrono::seconds age)
{
    // An age of 3600 seconds sets the last write one hour before the file clock's now.
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - age);
}

std::string ThisProgram()
{
#ifdef __EMSCRIPTEN__
    // A page's program is no file: it goes by "zimbrot" in its working folder.
    return (std::filesystem::current_path() / "zimbrot").string();
#else
    // /proc/self/exe is a link to the running executable, so reading it gives the program's full
    // path.
    return std::filesystem::read_symlink("/proc/self/exe").string();
#endif
}

std::optional<std::uint64_t> FileId(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return std::nullopt;
    // The inode number tells files apart within one file system.
    return static_cast<std::uint64_t>(st.st_ino);
}

int Shell(const std::string& commandLine)
{
    int status = std::system(commandLine.c_str());
    if (status == -1)
        return -1;
    // A child ended by signal 15 gives 143, as a shell reports it.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

std::string ShellQuote(const std::string& text)
{
    std::string quoted = "'";
    // Each single quote closes the quoting, adds an escaped quote and reopens it: a'b becomes
    // 'a'\''b'.
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

bool HaveTool(const std::string& name)
{
    // command -v exits 0 only when the shell finds the name as a command.
    return Shell("command -v " + name + " >/dev/null 2>&1") == 0;
}

bool IsRoot()
{
    return geteuid() == 0;
}

bool SetImmutable(const std::string& path, bool on)
{
    // True only when chattr exits 0; its messages are discarded.
    return Shell(std::string("chattr ") + (on ? "+i " : "-i ") + ShellQuote(path) + " 2>/dev/null") == 0;
}
