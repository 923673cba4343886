#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// What a test reads of a real window through Windows' own calls. Kept apart because
// <windows.h> and the window layer name the same things (HWND, RECT, WM_CLOSE, ...).
namespace probe {

using Window = void*;

struct Frame {
    bool caption = false;  // a caption bar
    bool systemMenu = false;
    bool minimizeBox = false;
    bool maximizeBox = false;
    bool sizable = false;
    bool appWindow = false;   // WS_EX_APPWINDOW: a task-bar button of its own
    bool toolWindow = false;  // WS_EX_TOOLWINDOW: none
    bool visible = false;
    bool iconic = false;
    bool enabled = false;
    int width = 0;  // of the whole window
    int height = 0;
};

// How a system-menu entry offers its command.
enum class Entry { Absent, Enabled, Greyed };

// The program's main window (its window class), or nullptr.
Window MainWindow();
// The program's window with that caption, or nullptr.
Window WindowNamed(const char* caption);
// The window that owns `window`, or nullptr.
Window Owner(Window window);
Frame FrameOf(Window window);
Entry SystemMenuEntry(Window window, unsigned command);

inline constexpr unsigned kMinimize = 0xF020;  // SC_MINIMIZE
inline constexpr unsigned kMaximize = 0xF030;  // SC_MAXIMIZE
inline constexpr unsigned kRestore = 0xF120;   // SC_RESTORE
inline constexpr unsigned kSize = 0xF000;      // SC_SIZE
inline constexpr unsigned kMove = 0xF010;      // SC_MOVE
inline constexpr unsigned kClose = 0xF060;     // SC_CLOSE

// Posts WM_SYSCOMMAND with `command`, as the task-bar button and its menu do.
void PostSystemCommand(Window window, unsigned command);
// When the next message box of this thread is up, calls `seen` with it and answers OK.
void AnswerNextBox(std::function<void(Window box)> seen);
// The client area's pixels as the window shows them, 0xRRGGBB, row by row.
std::vector<std::uint32_t> ClientPixels(Window window, int& width, int& height);
// Paints a box of the client area (device pixels, left, top, right, bottom) from outside the
// program and asks the window to paint it again, as the system does for a part uncovered.
void Spoil(Window window, const int (&box)[4]);
// The refresh rate of the display the window is on, 60 where the system gives none.
int RefreshHz(Window window);

// Runs this thread's messages until `done` answers true or `seconds` pass; gives `done`'s answer.
bool PumpUntil(const std::function<bool()>& done, double seconds = 20);

}  // namespace probe
