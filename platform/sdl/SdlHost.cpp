#include "platform/sdl/SdlHost.h"

#include "platform/core/UILock.h"
#include "platform/sdl/SdlIcon.h"
#include "platform/sdl/SdlPlacement.h"
#include "platform/sdl/SdlWindowSystemImpl.h"
#include "platform/sdl/SdlX11.h"
#include "platform/window/Scale.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

SdlHost::SdlHost(SdlWindowSystem::Impl& impl, const WindowParams& params)
    : impl_(impl), params_(params), windowScale_(std::max(1, impl.scale))
{
    Uint32 flags = SDL_WINDOW_HIDDEN | (impl.scale == 0 ? SDL_WINDOW_ALLOW_HIGHDPI : 0);
    window_ = SDL_CreateWindow(params.caption.c_str(), params.left, params.top, params.clientWidth * windowScale_,
                               params.clientHeight * windowScale_, flags);
    if (window_ == nullptr)
        throw std::runtime_error(std::string("cannot create a window: ") + SDL_GetError());
    AskForFixedFrame(window_);
    impl_.NoteWindow(window_);
    placement_ = std::make_unique<SdlPlacement>(window_);
    // On Wayland SDL's window surface has as many pixels as window coordinates, whatever the
    // output's scale: only an accelerated renderer draws at the output's own pixels there.
    if (impl.wayland)
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    accelerated_ = renderer_ != nullptr;
    if (renderer_ == nullptr)
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (SDL_Surface* icon = MakeZimbrotIcon(windowScale_)) {
        SDL_SetWindowIcon(window_, icon);
        SDL_FreeSurface(icon);
    }
    NoteRefresh();
    impl_.hosts.push_back(this);
}

SdlHost::~SdlHost()
{
    impl_.hosts.erase(std::remove(impl_.hosts.begin(), impl_.hosts.end(), this), impl_.hosts.end());
    painter_.reset();
    placement_.reset();
    if (renderer_ != nullptr)
        SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
}

void SdlHost::Show(std::uint32_t showCmd)
{
    if (showCmd == SW_HIDE)
        placement_->BeforeHide();
    placement_->Show(showCmd);
    Repaint();
}

bool SdlHost::GetPlacement(WINDOWPLACEMENT& placement)
{
    return placement_->Get(placement);
}

bool SdlHost::SetPlacement(const WINDOWPLACEMENT& placement)
{
    bool done = placement_->Set(placement);
    Repaint();
    return done;
}

bool SdlHost::IsIconic()
{
    return placement_->IsIconic();
}

void SdlHost::OnWindowEvent(const SDL_Event& event)
{
    placement_->OnEvent(event);
    if (event.window.event == SDL_WINDOWEVENT_SHOWN || event.window.event == SDL_WINDOWEVENT_MOVED ||
        event.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED)
        NoteRefresh();
}

void SdlHost::Invalidate()
{
    dirty_.store(true);
    // While a frame is held back the loop looks at the window when it is due anyway: a
    // ball step then costs its thread no wake of the window thread.
    if (!watching_.load())
        impl_.Wake();
}

std::int64_t SdlHost::Render(std::int64_t nowNs)
{
    if (watching_.load()) {
        if (nowNs < nextFrameNs_)
            return nextFrameNs_;
        // From here an invalidation wakes the loop; one made before is seen in dirty_.
        watching_.store(false);
    } else if (nowNs < nextFrameNs_ && dirty_.load()) {
        // Changes come faster than the refresh: hold this one back and watch from now on.
        watching_.store(true);
        return nextFrameNs_;
    }
    bool held = nextFrameNs_ != 0 && nowNs < nextFrameNs_ + frameNs_;
    if (!Draw())
        return SdlWindowSystem::Impl::kNever;
    nextFrameNs_ = nowNs + frameNs_;
    // A lone change (the title's blink) is not watched for: the loop then sleeps until the next
    // change wakes it, instead of waking once more a refresh later to find nothing.
    if (!held)
        return SdlWindowSystem::Impl::kNever;
    watching_.store(true);
    return nextFrameNs_;
}

bool SdlHost::Draw()
{
    if (!dirty_.exchange(false) || renderer_ == nullptr || !Visible())
        return false;
    list_.clear();
    {
        UIGuard guard;
        if (params_.paint)
            params_.paint(list_);
    }
    int scale = PixelScale();
    bool whole = stale_.exchange(false) || scale != shownScale_;
    if (!whole && list_ == shown_)
        return false;
    if (!painter_)
        painter_ = std::make_unique<SdlPainter>(renderer_, impl_.fonts);
    // Only what changed is drawn and shown: a ball step costs two ball boxes, not a window.
    if (accelerated_) {
        // A swapped frame's back buffer holds nothing certain: the whole window each time.
        painter_->DrawChanges(nullptr, list_, params_.clientWidth, params_.clientHeight, scale);
        SDL_RenderPresent(renderer_);
    } else {
        painter_->Update(window_, whole ? nullptr : &shown_, list_, params_.clientWidth, params_.clientHeight, scale);
    }
    std::swap(list_, shown_);
    shownScale_ = scale;
    return true;
}

void SdlHost::DeliverPointer(std::uint32_t msg, std::int32_t wParam, int x, int y)
{
    Deliver(msg, wParam, MakePointParam(GamePixel(x, windowScale_), GamePixel(y, windowScale_)));
}

int SdlHost::PixelScale()
{
    int pixels = 0, h = 0, w = 0;
    if (SDL_GetRendererOutputSize(renderer_, &pixels, &h) != 0)
        return windowScale_;
    SDL_GetWindowSize(window_, &w, &h);
    return w > 0 ? std::clamp(windowScale_ * (pixels / w), 1, kMaxScale) : windowScale_;
}

void SdlHost::NoteRefresh()
{
    SDL_DisplayMode mode{};
    int hz = SDL_GetWindowDisplayMode(window_, &mode) == 0 ? mode.refresh_rate : 0;
    if (hz <= 0) {
        int display = SDL_GetWindowDisplayIndex(window_);
        if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0)
            hz = mode.refresh_rate;
    }
    frameNs_ = hz > 0 ? 1'000'000'000 / hz : kDefaultFrameNs;
}

void SdlHost::Repaint()
{
    MarkDirty();
    impl_.Wake();
}
