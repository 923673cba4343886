#pragma once

#include "platform/window/PostedWork.h"
#include "platform/window/WindowSystem.h"

#include <functional>
#include <mutex>
#include <vector>

// The Windows window system: real Win32 windows whose window procedure hands every message the
// user causes to DeliverInput, GDI drawing, the system's message boxes and pointer.
class Win32WindowSystem final : public WindowSystem {
public:
    Win32WindowSystem();
    ~Win32WindowSystem() override;

    std::unique_ptr<WindowHost> CreateHost(NativeWindow& window, const WindowParams& params) override;
    void RunMessageLoop(const std::function<bool()>& stop) override;
    void Wake() override;
    void Post(std::function<void()> work) override;
    int MessageBox(const std::string& text, const std::string& caption, unsigned type, bool owned) override;
    TSize MeasureText(const TFont& font, const std::string& text) override;
    std::vector<RECT> WorkAreas() override;

private:
    class Host;
    PostedWork posted_;
};
