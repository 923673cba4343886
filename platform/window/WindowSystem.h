#pragma once

#include "platform/window/Graphics.h"
#include "platform/window/NativeWindow.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Message box types and results.
inline constexpr unsigned MB_OK = 0x0000;
inline constexpr unsigned MB_ICONSTOP = 0x0010;
inline constexpr unsigned MB_TASKMODAL = 0x2000;
inline constexpr int IDOK = 1;

// The window system a backend provides: SDL2 for the program on Linux, Win32 on Windows, a
// recording one for tests.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    virtual std::unique_ptr<WindowHost> CreateHost(NativeWindow& window, const WindowParams& params) = 0;
    // Runs until `stop` answers true; it is asked again after each wake. Called on the window
    // thread without the UI lock.
    virtual void RunMessageLoop(const std::function<bool()>& stop) = 0;
    // Wakes the message loop so that it sees a terminate request or a change to draw.
    virtual void Wake() = 0;
    // Runs `work` on the window thread under the UI lock, from the message loop (not from a box's
    // own loop, so that boxes never stack). Safe to call from any thread.
    virtual void Post(std::function<void()> work) = 0;
    // A modal box: text, caption, one OK button and the stop icon. `owned` boxes belong to the
    // main window (input to it is dropped while the box is up); the fatal box has no owner.
    virtual int MessageBox(const std::string& text, const std::string& caption, unsigned type, bool owned) = 0;
    // Size of a text drawn in a font; the height is the em.
    virtual TSize MeasureText(const TFont& font, const std::string& text) = 0;
    // The work areas of the displays, in screen coordinates.
    virtual std::vector<RECT> WorkAreas() = 0;
    // A point of the program's start between two pieces of its work. A system whose one thread
    // the program shares (the browser's page) may end its task here and go on in a new one, so
    // that no task of the start is long; the others go straight on.
    virtual void YieldDuringStart() {}
};

WindowSystem& CurrentWindowSystem();
void SetWindowSystem(WindowSystem* system);
bool HasWindowSystem();
// The current window system's YieldDuringStart, when one is installed.
void YieldDuringStart();
