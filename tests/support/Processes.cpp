/*
 * Starts and ends the child processes of the real-window suites. Spawn builds the argument and
 * environment arrays before forking, then redirects descriptors and execs in the child. Program
 * runs an executable on an X session's display with stderr captured in a temporary file, and reaps
 * the child through Running, Wait or its destructor. ZimbrotPath takes the executable from
 * ZIMBROT_EXE or the built-in default, and CopyZimbrot copies it into a temporary folder.
 */
#include "tests/support/Processes.h"

#include "tests/support/XSession.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

// Everything the child needs is made before the fork: a child of a threaded process may only
// call what is safe after a fork.
int Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
          const std::string& workDir, const std::string& stderrPath, int keepFd)
{
    // These pointers point into `argv`'s strings, which the child's copy of memory still holds at
    // the exec.
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> settings;
    for (const auto& [key, value] : environment)
        settings.push_back(key + "=" + value);
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string_view entry(*e);
        bool replaced = false;
        for (const auto& [key, value] : environment)
            replaced = replaced || entry.substr(0, key.size() + 1) == key + "=";
        if (!replaced)
            envp.push_back(*e);
    }
    for (auto& setting : settings)
        envp.push_back(setting.data());
    envp.push_back(nullptr);

    pid_t pid = fork();
    // The parent returns here with the child's pid, or with −1 when the fork failed.
    if (pid != 0)
        return pid;
    if (!workDir.empty() && chdir(workDir.c_str()) != 0)
        _exit(127);
    // Stdin and stdout go to /dev/null, and so does stderr when no path is given.
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    int err = stderrPath.empty() ? null : open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    // Every other descriptor up to 1023 is closed, so the child inherits only 0 to 2 and `keepFd`.
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != keepFd)
            close(fd);
    execvpe(args[0], args.data(), envp.data());
    // Exit code 127 reports a failed chdir or exec.
    _exit(127);
}

void Stop(int pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    // The loop makes 200 checks 10 ms apart, two seconds in all, before forcing the end.
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(10ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

Program::Program(const XSession& session, const std::string& path, const std::string& workDir,
                 const std::map<std::string, std::string>& environment)
{
    auto env = environment;
    env["DISPLAY"] = session.DisplayName();
    // `emplace` keeps a caller's own SDL_AUDIODRIVER, whereas DISPLAY is always set to the
    // session's.
    env.emplace("SDL_AUDIODRIVER", "dummy");
    char name[] = "/tmp/zimbrot-stderr-XXXXXX";
    int fd = mkstemp(name);
    // The file is only created to reserve its name; the child reopens it with O_TRUNC.
    if (fd >= 0)
        close(fd);
    stderrPath_ = name;
    pid_ = Spawn({path}, env, workDir, stderrPath_);
}

Program::~Program()
{
    if (!reaped_)
        Wait(10s);
    std::remove(stderrPath_.c_str());
}

bool Program::Running()
{
    if (reaped_)
        return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        // A child killed by a signal reports 128 plus the signal, so SIGTERM gives 143.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return true;
}

void Program::Signal(int signal)
{
    if (!reaped_)
        kill(pid_, signal);
}

int Program::Wait(std::chrono::milliseconds timeout)
{
    // `Running` reaps the child and records its status once it has ended.
    if (WaitFor([this] { return !Running(); }, timeout))
        return status_;
    // On timeout the child is killed and reaped, and −1 takes the place of its status.
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped_ = true;
    status_ = -1;
    return -1;
}

std::string Program::Stderr() const
{
    std::ifstream in(stderrPath_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string ZimbrotPath()
{
    const char* path = std::getenv("ZIMBROT_EXE");
    return path != nullptr ? path : ZIMBROT_DEFAULT_EXE;
}

std::string CopyZimbrot(const TempDir& dir)
{
    std::string target = dir.File("zimbrot");
    std::filesystem::copy_file(ZimbrotPath(), target, std::filesystem::copy_options::overwrite_existing);
    return target;
}
