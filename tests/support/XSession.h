#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"

// Real-window test support: a private Xvfb (and, when asked, a window manager), the program
// started on it, and its window read back pixel by pixel. X's own headers stay out of here:
// their macros clash with GoogleTest's.

using namespace std::chrono_literals;

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0xRRGGBB
    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    bool WritePpm(const std::string& path) const;
};

// The server picks a free display number itself and says when it is ready. A window manager
// (openbox) counts as ready once it owns the screen's manager selection and has framed a probe
// window: a window mapped before that may never be managed.
class XSession {
public:
    // `xvfbArguments` go to Xvfb after the screen's (such as "-dpi", "192").
    explicit XSession(bool windowManager = false, const std::vector<std::string>& xvfbArguments = {});
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // The server is up, and the window manager too when one was asked for.
    bool Ok() const { return ready_; }
    const std::string& DisplayName() const { return name_; }

    // The top-level window whose title is `title` (its client window), or 0.
    unsigned long FindWindow(const std::string& title);
    unsigned long WaitForWindow(const std::string& title, std::chrono::milliseconds timeout = 30s);
    // Every shown top-level window whose title is `title` (the main window and a box share one).
    std::vector<unsigned long> ShownWindows(const std::string& title);
    bool Mapped(unsigned long window);
    // Size of the client area, and its position on the screen.
    bool Geometry(unsigned long window, int& x, int& y, int& width, int& height);
    Image Capture(unsigned long window);
    // Asks the window to close, as its close box does (WM_DELETE_WINDOW).
    void Close(unsigned long window);
    // Runs xdotool with these arguments on this display; gives its exit code.
    int Xdotool(const std::string& arguments);
    // Moves the pointer to a point of the window at once, without another program's start.
    void MovePointer(unsigned long window, int x, int y);
    // Runs wmctrl, which asks the window manager, the same way; gives its exit code.
    int Wmctrl(const std::string& arguments);
    // Whether the server draws a pointer where it is now: the current cursor's image has a pixel
    // that is not wholly transparent (a program hides it with a blank cursor).
    bool PointerShown();
    // Waits until the program has handled every event the server sent its window before now:
    // marks a corner pixel and sends an expose, which comes after them; true once the program
    // has drawn over the mark.
    bool WaitUntilHandled(unsigned long window);

    // The outer frame of a top-level window as the screen shows it: the window manager's frame
    // around it, or the window itself when it has none. False when it is not mapped.
    struct Rect {
        int left = 0, top = 0, right = 0, bottom = 0;
    };
    bool FrameOf(unsigned long window, Rect& rect);
    // Moves a top-level window as a program asks it to: through the window manager.
    void MoveFrame(unsigned long window, int left, int top);

private:
    bool WindowManagerAtWork();

    void* display_ = nullptr;  // Display*
    std::string name_;
    int xvfbPid_ = 0;
    int wmPid_ = 0;
    bool ready_ = false;
};

// The program under test, started on a session's display with its own working directory.
class Program {
public:
    Program(const XSession& session, const std::string& path, const std::string& workDir,
            const std::map<std::string, std::string>& environment = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    int Pid() const { return pid_; }
    bool Running();
    void Signal(int signal);
    // The exit code, or -1 when it did not end in time (it is then killed), or 128 + signal.
    int Wait(std::chrono::milliseconds timeout = 30s);
    std::string Stderr() const;

private:
    int pid_ = 0;
    int status_ = -1;
    bool reaped_ = false;
    std::string stderrPath_;
};

// The built program, as CMake passes it to the tests.
std::string ZimbrotPath();
// A copy of the program in a directory of its own, so that its placement file lands there.
std::string CopyZimbrot(const TempDir& dir);
