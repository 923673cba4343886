#include "platform/sdl/SdlWindowSystem.h"
#include "platform/core/UILock.h"

#include "platform/sdl/SdlHost.h"
#include "platform/sdl/SdlMessageBox.h"
#include "platform/sdl/SdlScale.h"
#include "platform/sdl/SdlWindowSystemImpl.h"
#include "platform/sdl/SdlX11.h"
#include "platform/services/Cursor.h"

#include <SDL.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <utility>

namespace {

std::int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
std::atomic<int> hangUpWakeFd{-1};

// A hang-up (the terminal closed, a logout) ends the game as SIGTERM does: the window closes
// normally and its placement is kept.
void OnHangUp(int)
{
    int saved = errno;
    ::kill(::getpid(), SIGTERM);
    if (int fd = hangUpWakeFd.load(); fd >= 0) {
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof one);
    }
    errno = saved;
}

}  // namespace

SdlWindowSystem::Impl::~Impl()
{
    if (wakeFd >= 0) {
        hangUpWakeFd.store(-1);
        ::close(wakeFd);
    }
}

bool SdlWindowSystem::Impl::WaitEvent(SDL_Event& event, std::int64_t untilNs)
{
    if (xFd < 0) {
        if (untilNs == kNever)
            return SDL_WaitEvent(&event) != 0;
        std::int64_t leftMs = (untilNs - NowNs() + 999'999) / 1'000'000;
        return SDL_WaitEventTimeout(&event, static_cast<int>(std::clamp<std::int64_t>(leftMs, 0, INT_MAX))) != 0;
    }
    for (;;) {
        // Pumping reads all the server has sent, so nothing waits in Xlib's queue below.
        if (SDL_PollEvent(&event) != 0)
            return true;
        timespec left{};
        if (untilNs != kNever) {
            std::int64_t ns = untilNs - NowNs();
            if (ns <= 0)
                return false;
            left = {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
        }
        pollfd fds[2] = {{xFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        int ready = ::ppoll(fds, 2, untilNs == kNever ? nullptr : &left, nullptr);
        if (ready == 0)
            return false;
        if (ready < 0)
            continue;  // a signal: SDL turns SIGINT and SIGTERM into a quit at the next pump
        if (fds[1].revents != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] ssize_t n = ::read(wakeFd, &count, sizeof count);
            wakePending.store(false);
            return false;
        }
    }
}

std::int64_t SdlWindowSystem::Impl::RenderDirty()
{
    std::int64_t now = NowNs(), until = kNever;
    for (SdlHost* host : hosts)
        until = std::min(until, host->Render(now));
    return until;
}

SdlHost* SdlWindowSystem::Impl::MainHost()
{
    for (SdlHost* host : hosts)
        if (host->MainWindow())
            return host;
    return nullptr;
}

SdlHost* SdlWindowSystem::Impl::HostFor(Uint32 windowId)
{
    for (SdlHost* host : hosts)
        if (host->Id() == windowId)
            return host;
    return nullptr;
}

namespace {

std::int32_t ButtonState(Uint32 buttons)
{
    std::int32_t wParam = 0;
    if (buttons & SDL_BUTTON_LMASK)
        wParam |= MK_LBUTTON;
    if (buttons & SDL_BUTTON_RMASK)
        wParam |= MK_RBUTTON;
    if (buttons & SDL_BUTTON_MMASK)
        wParam |= MK_MBUTTON;
    SDL_Keymod mod = SDL_GetModState();
    if (mod & KMOD_SHIFT)
        wParam |= MK_SHIFT;
    if (mod & KMOD_CTRL)
        wParam |= MK_CONTROL;
    return wParam;
}

std::uint32_t ButtonMessage(Uint8 button, bool down)
{
    switch (button) {
    case SDL_BUTTON_LEFT:
        return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    case SDL_BUTTON_RIGHT:
        return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    case SDL_BUTTON_MIDDLE:
        return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    default:
        return 0;
    }
}

}  // namespace

void SdlWindowSystem::Impl::Handle(const SDL_Event& event)
{
    bool input = modalDepth == 0;
    switch (event.type) {
    case SDL_QUIT:
        // SIGINT and SIGTERM arrive here: close the main window as its close box would.
        closingBySignal = true;
        if (SdlHost* host = MainHost())
            host->Deliver(WM_CLOSE, 0);
        break;
    case SDL_WINDOWEVENT: {
        SdlHost* host = HostFor(event.window.windowID);
        if (host == nullptr)
            break;
        host->OnWindowEvent(event);
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            if (input)
                host->Deliver(WM_CLOSE, 0);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            host->Deliver(WM_ACTIVATE, 1);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            host->Deliver(WM_ACTIVATE, 0);
            break;
        case SDL_WINDOWEVENT_LEAVE:
            host->Deliver(WM_MOUSELEAVE, 0);
            break;
        default:
            host->MarkDirty();
            break;
        }
        break;
    }
    case SDL_MOUSEMOTION:
        if (SdlHost* host = HostFor(event.motion.windowID); host != nullptr && input)
            host->DeliverPointer(WM_MOUSEMOVE, ButtonState(event.motion.state), event.motion.x, event.motion.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (SdlHost* host = HostFor(event.button.windowID); host != nullptr && input) {
            bool down = event.type == SDL_MOUSEBUTTONDOWN;
            if (std::uint32_t msg = ButtonMessage(event.button.button, down))
                host->DeliverPointer(msg, ButtonState(SDL_GetMouseState(nullptr, nullptr)), event.button.x,
                                     event.button.y);
        }
        break;
    default:
        if (event.type == wakeEvent)
            wakePending.store(false);
        break;
    }
}

SdlWindowSystem::SdlWindowSystem() : impl_(std::make_unique<Impl>())
{
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Closing the main window ends the program through its own message, after its placement is
    // saved; a quit that SDL queued for the last window would only dismiss a box shown then.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_PING, "1");
    // Without a desktop SDL falls back to drivers that show nothing (offscreen); a player would
    // see a game running nowhere. Those stay available to whoever asks for one by name.
    bool driverAsked = SDL_getenv("SDL_VIDEODRIVER") != nullptr;
    if (!driverAsked && SDL_getenv("DISPLAY") == nullptr && SDL_getenv("WAYLAND_DISPLAY") == nullptr)
        throw std::runtime_error("cannot open the display: no X11 or Wayland display (DISPLAY is not set)");
    // Only the desktop that is there is tried, so that a failure says one thing.
    if (!driverAsked)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, SDL_getenv("DISPLAY") != nullptr ? "x11" : "wayland");
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    impl_->wayland = asked != nullptr && std::string(asked) == "wayland";
    if (impl_->wayland) {
        // SDL 2.26's Wayland driver crashes on a compositor that offers no seat.
        if (std::string problem = WaylandSeatProblem(); !problem.empty())
            throw std::runtime_error(problem);
        // SDL has no frame of its own on Wayland: the software renderer's picture reaches the
        // compositor only through an accelerated one.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "1");
    } else {
        // A small window draws fastest straight into an X image; without this SDL would put the
        // software renderer's frame through OpenGL, loading Mesa for nothing.
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    std::string refusal;
    int scale = ScaleOverride(&refusal);
    if (!refusal.empty())
        std::fprintf(stderr, "zimbrot: %s\n", refusal.c_str());
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        const char* name = SDL_getenv("DISPLAY") != nullptr ? SDL_getenv("DISPLAY") : SDL_getenv("WAYLAND_DISPLAY");
        throw std::runtime_error(std::string("cannot open the display \"") + (name != nullptr ? name : "") + "\" (" +
                                 SDL_GetError() + ")");
    }
    std::string driver = SDL_GetCurrentVideoDriver() != nullptr ? SDL_GetCurrentVideoDriver() : "";
    if (!driverAsked && driver != "x11" && driver != "wayland") {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        throw std::runtime_error("cannot open the display: no X11 or Wayland display (is DISPLAY set?)");
    }
    if (scale == 0 && driver == "x11")
        scale = X11DesktopScale(SDL_getenv("DISPLAY"));
    impl_->wayland = driver == "wayland";
    impl_->scale = scale != 0 || impl_->wayland ? scale : 1;
    impl_->wakeEvent = SDL_RegisterEvents(1);
    if (driver == "x11") {
        InstallXErrorReport();
        impl_->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        hangUpWakeFd.store(impl_->wakeFd);
    }
    struct sigaction hangUp {};
    hangUp.sa_handler = OnHangUp;
    sigemptyset(&hangUp.sa_mask);
    sigaction(SIGHUP, &hangUp, nullptr);
    SetCursorVisibilityHook([](bool visible) { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); });
}

SdlWindowSystem::~SdlWindowSystem()
{
    SetCursorVisibilityHook(nullptr);
    SDL_ShowCursor(SDL_ENABLE);
    impl_.reset();
    // The video subsystem stays up until the process ends: quitting it unloads the X libraries
    // SDL opened, and what they keep for the process's life would then show as leaks of unknown
    // origin instead of theirs. The server frees the connection's resources either way.
}

std::unique_ptr<WindowHost> SdlWindowSystem::CreateHost(NativeWindow&, const WindowParams& params)
{
    return std::make_unique<SdlHost>(*impl_, params);
}

void SdlWindowSystem::RunMessageLoop(const std::function<bool()>& stop)
{
    while (!stop()) {
        impl_->posted.RunAll();
        if (stop())
            break;
        std::int64_t due = impl_->RenderDirty();
        SDL_Event event;
        if (!impl_->WaitEvent(event, due))
            continue;
        do
            impl_->Handle(event);
        while (!stop() && SDL_PollEvent(&event) != 0);
    }
}

void SdlWindowSystem::Impl::Wake()
{
    if (wakePending.exchange(true))
        return;
    if (wakeFd >= 0) {
        // A tick wakes us while it holds the UI lock, which the frame's copy then waits for:
        // written once the lock is free, the wake is the only one.
        UILock::AfterUnlock(
            [](void* fd) {
                std::uint64_t one = 1;
                [[maybe_unused]] ssize_t n = ::write(*static_cast<int*>(fd), &one, sizeof one);
            },
            &wakeFd);
        return;
    }
    SDL_Event event{};
    event.type = wakeEvent;
    SDL_PushEvent(&event);
}

void SdlWindowSystem::Wake()
{
    impl_->Wake();
}

void SdlWindowSystem::Post(std::function<void()> work)
{
    impl_->posted.Add(std::move(work));
    impl_->Wake();
}

int SdlWindowSystem::MessageBox(const std::string& text, const std::string& caption, unsigned, bool owned)
{
    SDL_Window* owner = nullptr;
    if (SdlHost* host = owned ? impl_->MainHost() : nullptr; host != nullptr && host->Visible())
        owner = host->Window();
    if (impl_->closingBySignal) {
        std::fputs((caption + ": " + text + "\n").c_str(), stderr);
        return IDOK;
    }
    if (!SdlMessageBox::CanDrawText(impl_->fonts, text)) {
        // Not a single face installed: our box would be blank, SDL's draws with the server's fonts.
        std::fputs((caption + ": " + text + "\n").c_str(), stderr);
        ++impl_->modalDepth;
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), text.c_str(), owner);
        --impl_->modalDepth;
        return IDOK;
    }
    ++impl_->modalDepth;
    SdlMessageBox box(impl_->fonts, text, caption, owner, std::max(1, impl_->scale));
    if (box.Window() != nullptr)
        impl_->NoteWindow(box.Window());
    bool quit = false;
    while (!box.Done()) {
        std::int64_t due = impl_->RenderDirty();
        box.Render();
        SDL_Event event;
        if (!impl_->WaitEvent(event, due))
            continue;
        do {
            if (box.Handle(event))
                continue;
            if (event.type == SDL_QUIT) {
                // Closing the program answers the box; the quit is handled once it is gone.
                quit = true;
                impl_->closingBySignal = true;
                box.Close();
                continue;
            }
            if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
                box.Raise();
            impl_->Handle(event);
        } while (!box.Done() && SDL_PollEvent(&event) != 0);
    }
    --impl_->modalDepth;
    if (quit) {
        SDL_Event event{};
        event.type = SDL_QUIT;
        SDL_PushEvent(&event);
    }
    return IDOK;
}

TSize SdlWindowSystem::MeasureText(const TFont& font, const std::string& text)
{
    return impl_->fonts.Measure(font, text);
}

std::vector<RECT> SdlWindowSystem::WorkAreas()
{
    std::vector<RECT> areas;
    int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i) {
        SDL_Rect r;
        if (SDL_GetDisplayUsableBounds(i, &r) == 0 || SDL_GetDisplayBounds(i, &r) == 0)
            areas.push_back({r.x, r.y, r.x + r.w, r.y + r.h});
    }
    return areas;
}
