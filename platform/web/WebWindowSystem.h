#pragma once

#include "platform/services/LoopTimerService.h"
#include "platform/window/PostedWork.h"
#include "platform/window/WindowSystem.h"

#include <memory>
#include <vector>

class WebHost;

// The browser's window system: the main window is the page's canvas (id "zimbrot"), the boxes
// are the page's dialog, and one thread does everything. The message loop and the box wait with
// Asyncify, so both keep their blocking shape while the page goes on; each wait ends at the next
// animation frame, the next input or the next timer deadline, and after it the loop fires the
// due ticks (its own timer service, installed for the process), hands on the input and draws
// what changed, at most once a frame. A hidden page stops the timer's clock.
class WebWindowSystem final : public WindowSystem {
public:
    WebWindowSystem();
    ~WebWindowSystem() override;
    WebWindowSystem(const WebWindowSystem&) = delete;
    WebWindowSystem& operator=(const WebWindowSystem&) = delete;

    std::unique_ptr<WindowHost> CreateHost(NativeWindow& window, const WindowParams& params) override;
    void RunMessageLoop(const std::function<bool()>& stop) override;
    void Wake() override;
    void Post(std::function<void()> work) override;
    int MessageBox(const std::string& text, const std::string& caption, unsigned type, bool owned) override;
    TSize MeasureText(const TFont& font, const std::string& text) override;
    std::vector<RECT> WorkAreas() override;
    void YieldDuringStart() override;

private:
    friend class WebHost;

    // Fires what is due, hands on or drops the input and draws a due frame.
    void Pump();
    // Waits for the next piece of work or deadline.
    void Wait();
    WebHost* MainHost();

    LoopTimerService timers_;
    PostedWork posted_;
    std::vector<WebHost*> hosts_;
    WebHost* drawn_ = nullptr;  // the one whose list the canvas shows
    int modalDepth_ = 0;
};

// Tells the page that the program has ended with `exitCode`: the canvas stays, and the page says
// that the game has ended.
void EndWebProgram(int exitCode);
