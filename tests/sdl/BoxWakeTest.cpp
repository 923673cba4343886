// Error boxes answered with Return on a real X server, one after another. The program must
// never make the X server report an error about a box it has already destroyed (that ended it),
// and an X error must never end it.

#include <gtest/gtest.h>  // before X11's headers, whose macros clash with it

#include "platform/sdl/SdlWindowSystem.h"
#include "tests/support/WaitFor.h"
#include "tests/support/XSession.h"

#include <X11/Xlib.h>

#include <SDL.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

constexpr int kBoxes = 80;

bool Viewable(::Display* display, ::Window window)
{
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

// The keys are sent to a box that may have gone meanwhile: those errors are the player's own.
int IgnoreXError(::Display*, XErrorEvent*)
{
    return 0;
}

// Runs in a child process: Xlib's default error handler would end it with code 1.
int ShowBoxes()
{
    SdlWindowSystem windows;
    for (int i = 0; i < kBoxes; ++i)
        windows.MessageBox("x", "Box " + std::to_string(i), MB_OK | MB_ICONSTOP, false);
    // Errors come back asynchronously: a round trip collects any still on their way.
    SDL_Window* probe = SDL_CreateWindow("probe", 0, 0, 1, 1, SDL_WINDOW_HIDDEN);
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
    }
    SDL_DestroyWindow(probe);
    return SdlXErrorCount() == 0 ? 0 : 3;
}

// A box of ours on screen and its title, or "" (there is no window manager: boxes are the
// root's children).
std::string ShownBox(::Display* display, ::Window& window)
{
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    std::string title;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0)
        return title;
    for (unsigned i = 0; i < count && title.empty(); ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
            if (std::string(name).rfind("Box ", 0) == 0 && Viewable(display, children[i])) {
                title = name;
                window = children[i];
            }
            XFree(name);
        }
    }
    if (children != nullptr)
        XFree(children);
    return title;
}

// Presses Return on each box as soon as it shows, as a player in a hurry would, until the program
// ends or the deadline passes. True when it ended.
bool AnswerBoxes(::Display* display, pid_t program, int& status)
{
    return WaitFor(
        [&] {
            if (::waitpid(program, &status, WNOHANG) == program)
                return true;
            ::Window box = 0;
            if (ShownBox(display, box).empty())
                return false;
            // Focused, so that SDL gives the key to the box.
            XSetInputFocus(display, box, RevertToPointerRoot, CurrentTime);
            XSync(display, False);
            std::string press = "DISPLAY=" + std::string(DisplayString(display)) + " xdotool key --window " +
                                std::to_string(box) + " Return >/dev/null 2>&1";
            [[maybe_unused]] int result = std::system(press.c_str());
            XSync(display, False);
            return false;
        },
        std::chrono::seconds(120));
}

TEST(BoxWake, BoxesAnsweredWithReturnLeaveNoXErrorAndTheProgramRunning)
{
    XSession session;
    ASSERT_TRUE(session.Ok()) << "Xvfb did not start";
    ::Display* display = XOpenDisplay(session.DisplayName().c_str());
    ASSERT_NE(display, nullptr);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("DISPLAY", session.DisplayName().c_str(), 1);
        ::setenv("SDL_VIDEODRIVER", "x11", 1);
        ::_exit(ShowBoxes());
    }
    auto previous = XSetErrorHandler(IgnoreXError);
    int status = 0;
    bool ended = AnswerBoxes(display, child, status);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        FAIL() << "a box was still up after two minutes of Return presses";
    }
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_NE(WEXITSTATUS(status), 1) << "an X error ended the program";
    EXPECT_NE(WEXITSTATUS(status), 3) << "the X server reported an error (see stderr)";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
