#pragma once

#include "platform/sdl/SdlRender.h"
#include "platform/sdl/SdlWindowSystem.h"
#include "platform/window/NativeWindow.h"

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class SdlPlacement;

// One top-level SDL window of the program: its placement, its drawing and the pace of its frames.
class SdlHost final : public WindowHost {
public:
    SdlHost(SdlWindowSystem::Impl& impl, const WindowParams& params);
    ~SdlHost() override;

    void SetCaption(const std::string& caption) override { SDL_SetWindowTitle(window_, caption.c_str()); }
    void Show(std::uint32_t showCmd) override;
    bool Visible() const override { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN) != 0; }
    bool GetPlacement(WINDOWPLACEMENT& placement) override;
    bool SetPlacement(const WINDOWPLACEMENT& placement) override;
    bool IsIconic() override;
    void OnWindowEvent(const SDL_Event& event);
    void Invalidate() override;

    // Draws the window at most once a refresh of its display: a screen shows no more, and at
    // 250 ball steps a second each frame would otherwise cost a wake, a draw and a round trip
    // to the server. Changes within a refresh are drawn together, as they stand at the draw; a
    // change after a quiet refresh is drawn at once. Gives when the window must be looked at
    // again without a wake (a frame is held back), or kNever.
    std::int64_t Render(std::int64_t nowNs);

    // Copies what the window shows under the lock, then draws it without. A list equal to the
    // one on screen changes no pixel, so it is not drawn again unless the window lost its
    // pixels (shown, moved, exposed). True when something went to the screen.
    bool Draw();

    void Deliver(std::uint32_t msg, std::int32_t wParam, std::int32_t lParam = 0)
    {
        DeliverInput(params_, msg, wParam, lParam);
    }

    // A pointer position in window coordinates, as the game sees it.
    void DeliverPointer(std::uint32_t msg, std::int32_t wParam, int x, int y);

    bool MainWindow() const { return params_.mainWindow; }
    SDL_Window* Window() const { return window_; }
    Uint32 Id() const { return SDL_GetWindowID(window_); }
    // The window's pixels must be drawn again, whatever the list says.
    void MarkDirty()
    {
        stale_.store(true);
        dirty_.store(true);
    }

private:
    SdlWindowSystem::Impl& impl_;
    WindowParams params_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<SdlPainter> painter_;
    std::unique_ptr<SdlPlacement> placement_;
    DrawList list_;
    DrawList shown_;
    std::atomic<bool> dirty_{true};
    std::atomic<bool> stale_{true};
    // Set while a frame was shown less than a refresh ago: the loop will look at dirty_ when
    // the next is due, so an invalidation need not wake it.
    std::atomic<bool> watching_{false};
    std::int64_t nextFrameNs_ = 0;
    std::int64_t frameNs_ = kDefaultFrameNs;
    bool accelerated_ = false;  // an accelerated renderer: a whole frame at each present
    int windowScale_ = 1;       // window coordinates per game pixel
    int shownScale_ = 0;        // device pixels per game pixel of the picture on screen

    // Device pixels per game pixel: the chosen scale, times the output's own on Wayland (a
    // high-DPI window has more pixels than window coordinates there). A window made larger
    // than asked, as a tiling desktop does, keeps its picture's scale.
    int PixelScale();

    static constexpr std::int64_t kDefaultFrameNs = 1'000'000'000 / 60;

    // The refresh of the display the window is on; 60 Hz where it is not known.
    void NoteRefresh();

    void Repaint();
};
