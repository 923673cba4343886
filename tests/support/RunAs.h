#pragma once

#include <functional>
#include <optional>
#include <string>

// Running a test's helper program as another user. The build tree may lie under a folder only
// its owner can enter (what `mktemp -d` makes, and many homes), so the program is first copied
// into a fresh folder that every user can reach.

inline constexpr unsigned kNobody = 65534;

// A copy of one program in a fresh folder under the temporary directory, which every user may
// enter and run from; the folder goes with the object.
class ReachableCopy {
public:
    explicit ReachableCopy(const std::string& program);
    ReachableCopy(const ReachableCopy&) = delete;
    ReachableCopy& operator=(const ReachableCopy&) = delete;
    ~ReachableCopy();

    // The copy's full path.
    const std::string& Path() const { return path_; }

private:
    std::string dir_;
    std::string path_;
};

// True when this process may run programs as another user: it is root and setpriv is there.
bool CanRunAsAnotherUser();

// The words that, put before a command line, run it as user and group `id` with no
// supplementary groups.
std::string AsUser(unsigned id = kNobody);

// Runs `body` in a forked child as user and group kNobody, so that permission bits refuse what
// they say even to a test run as root. Gives the body's result, or nothing when it could not run.
std::optional<bool> RunAsNobody(const std::function<bool()>& body);
