#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The Windows calls the backend makes, behind plain types. <windows.h> and our own window layer
// name the same things (HWND, RECT, WM_PAINT, MessageBox, ...), so no file sees both: this side
// includes <windows.h>, Win32WindowSystem.cpp includes the window layer. Message numbers, show
// commands and the placement record's fields are Windows' own on both sides.
namespace win32 {

struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// One command of a draw list: a fill or a text, both clipped.
struct Paint {
    bool text = false;
    Box rect;
    Box clip;
    std::uint32_t rgb = 0;  // 0xRRGGBB
    std::string face;
    int em = 12;
    bool bold = false;
    std::string utf8;
};

struct Placement {
    std::uint32_t flags = 0;
    std::uint32_t showCmd = 0;
    int minX = 0, minY = 0, maxX = 0, maxY = 0;
    Box normal;
};

struct WindowEvents {
    // A message the user caused, with our numbers (they are Windows' own).
    std::function<void(std::uint32_t msg, std::int32_t wParam, std::int32_t lParam)> input;
    // Called on the window thread while painting: gives the boxes (in the list's coordinates)
    // where the window's picture differs from that of the list given the time before, and, when
    // there are any, fills `list` anew; the first time, the whole window.
    std::function<void(std::vector<Paint>& list, std::vector<Box>& changed)> paint;
};

// A real top-level window: a fixed single frame with the system menu, around a client area of the
// given size; left and top place the outer frame.
class Window {
public:
    static std::unique_ptr<Window> Create(const std::string& caption, int left, int top, int clientWidth,
                                          int clientHeight, bool mainWindow, WindowEvents events);
    virtual ~Window() = default;
    virtual void SetCaption(const std::string& caption) = 0;
    virtual void Show(std::uint32_t showCmd) = 0;
    virtual bool Visible() const = 0;
    virtual bool GetPlacement(Placement& placement) = 0;
    virtual bool SetPlacement(const Placement& placement) = 0;
    virtual bool Iconic() = 0;
    // Any thread: the window paints again when its thread next can.
    virtual void Invalidate() = 0;
    virtual void* Handle() const = 0;
};

// Runs the window thread's messages until `stop` answers true (asked again after every message).
void RunLoop(const std::function<bool()>& stop);
// Any thread: lets the loop ask `stop` again.
void WakeLoop();
// A scale the windows keep whatever their DPI (1 to 4), or 0: each window's follows its DPI.
void SetScaleOverride(int scale);
// A modal MessageBoxW; an owned one belongs to the application's own window, and the main window
// takes no input while it is up.
int MessageBoxUtf8(const std::string& text, const std::string& caption, unsigned type, bool owned);
// Extent of a text in the face the painter would pick for it.
void MeasureText(const std::string& face, int em, bool bold, const std::string& utf8, int& width, int& height);
// The face a requested one is drawn in: itself where installed, else the first installed of a
// fallback chain.
std::string ResolveFace(const std::string& face);
std::vector<Box> WorkAreas();
// Any thread: the pointer over the program's windows is shown or hidden (the window thread
// moves the system's display count).
void SetPointerVisible(bool visible);
// The start-up show request of the launching program (STARTUPINFO), or SW_SHOWNORMAL.
std::uint32_t StartupShowCommand();

}  // namespace win32
