#include "platform/sdl/SdlWindowSystem.h"

#include "platform/window/PostedWork.h"

#include "platform/core/UILock.h"
#include "platform/sdl/SdlFonts.h"
#include "platform/sdl/SdlIcon.h"
#include "platform/sdl/SdlMessageBox.h"
#include "platform/sdl/SdlPlacement.h"
#include "platform/sdl/SdlRender.h"
#include "platform/sdl/SdlScale.h"
#include "platform/services/Cursor.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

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
#include <mutex>
#include <set>
#include <stdexcept>
#include <utility>

struct SdlWindowSystem::Impl {
    SdlFonts fonts;
    Uint32 wakeEvent = 0;
    std::atomic<bool> wakePending{false};
    // On X11 the loop waits on the server's connection and on this, never in SDL_WaitEvent: SDL
    // wakes its own wait by sending an X event to its newest window from the waking thread, over
    // a second connection, and a box destroyed meanwhile made that send fail with BadWindow,
    // which ended the program.
    int wakeFd = -1;
    int xFd = -1;
    std::vector<class SdlHost*> hosts;
    int modalDepth = 0;
    // Device pixels per game pixel, chosen at start; 0 on Wayland unless asked for: there the
    // compositor gives a high-DPI window as many pixels as its output's scale.
    int scale = 1;
    bool wayland = false;
    PostedWork posted;

    ~Impl();
    SdlHost* HostFor(Uint32 windowId);
    SdlHost* MainHost();
    // Draws what is due; gives when a window holding changes must be looked at again, or kNever.
    std::int64_t RenderDirty();
    void Wake();
    void NoteWindow(SDL_Window* window);
    // The next event, or false when woken without one or when `untilNs` (steady clock) came.
    bool WaitEvent(SDL_Event& event, std::int64_t untilNs = kNever);

    static constexpr std::int64_t kNever = INT64_MAX;
    // Handles one event for the windows of the program; input is dropped while a box is up.
    void Handle(const SDL_Event& event);
};

namespace {

std::atomic<int> xErrors{0};

std::int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
std::atomic<int> hangUpWakeFd{-1};

// Xlib's own handler ends the process on any error, and SDL's hands over to it. An error the
// server reports about one of our requests is no reason to end the game: say it once and go on.
int ReportXError(Display* display, XErrorEvent* error)
{
    xErrors.fetch_add(1);
    static std::mutex mutex;
    static std::set<std::pair<int, int>> said;
    std::lock_guard lock(mutex);
    if (!said.insert({error->error_code, error->request_code}).second)
        return 0;
    char text[256] = "";
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "zimbrot: X error %s on request %d (resource 0x%lx); going on\n", text, error->request_code,
                 error->resourceid);
    return 0;
}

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

// A fixed single frame with the system menu and the close box only: ask the window manager
// for no minimise or maximise buttons and no resizing (the Motif hints most of them read).
void AskForFixedFrame(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    constexpr long kFunctions = 1L << 0, kDecorations = 1L << 1;
    constexpr long kFuncMove = 1L << 2, kFuncClose = 1L << 5;
    constexpr long kDecorBorder = 1L << 1, kDecorTitle = 1L << 3, kDecorMenu = 1L << 4;
    long hints[5] = {kFunctions | kDecorations, kFuncMove | kFuncClose, kDecorBorder | kDecorTitle | kDecorMenu, 0, 0};
    Display* display = info.info.x11.display;
    Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(display, info.info.x11.window, motif, motif, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(hints), 5);
}

}  // namespace

class SdlHost final : public WindowHost {
public:
    SdlHost(SdlWindowSystem::Impl& impl, const WindowParams& params)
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

    ~SdlHost() override
    {
        impl_.hosts.erase(std::remove(impl_.hosts.begin(), impl_.hosts.end(), this), impl_.hosts.end());
        painter_.reset();
        placement_.reset();
        if (renderer_ != nullptr)
            SDL_DestroyRenderer(renderer_);
        SDL_DestroyWindow(window_);
    }

    void SetCaption(const std::string& caption) override { SDL_SetWindowTitle(window_, caption.c_str()); }

    void Show(std::uint32_t showCmd) override
    {
        if (showCmd == SW_HIDE)
            placement_->BeforeHide();
        placement_->Show(showCmd);
        Repaint();
    }

    bool Visible() const override { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN) != 0; }

    bool GetPlacement(WINDOWPLACEMENT& placement) override { return placement_->Get(placement); }

    bool SetPlacement(const WINDOWPLACEMENT& placement) override
    {
        bool done = placement_->Set(placement);
        Repaint();
        return done;
    }

    bool IsIconic() override { return placement_->IsIconic(); }

    void OnWindowEvent(const SDL_Event& event)
    {
        placement_->OnEvent(event);
        if (event.window.event == SDL_WINDOWEVENT_SHOWN || event.window.event == SDL_WINDOWEVENT_MOVED ||
            event.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED)
            NoteRefresh();
    }

    void Invalidate() override
    {
        dirty_.store(true);
        // While a frame is held back the loop looks at the window when it is due anyway: a
        // ball step then costs its thread no wake of the window thread.
        if (!watching_.load())
            impl_.Wake();
    }

    // Draws the window at most once a refresh of its display: a screen shows no more, and at
    // 250 ball steps a second each frame would otherwise cost a wake, a draw and a round trip
    // to the server. Changes within a refresh are drawn together, as they stand at the draw; a
    // change after a quiet refresh is drawn at once. Gives when the window must be looked at
    // again without a wake (a frame is held back), or kNever.
    std::int64_t Render(std::int64_t nowNs)
    {
        if (watching_.load()) {
            if (nowNs < nextFrameNs_)
                return nextFrameNs_;
            // From here an invalidation wakes the loop; one made before is seen in dirty_.
            watching_.store(false);
        }
        if (!Draw())
            return SdlWindowSystem::Impl::kNever;
        nextFrameNs_ = nowNs + frameNs_;
        watching_.store(true);
        return nextFrameNs_;
    }

    // Copies what the window shows under the lock, then draws it without. A list equal to the
    // one on screen changes no pixel, so it is not drawn again unless the window lost its
    // pixels (shown, moved, exposed). True when something went to the screen.
    bool Draw()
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
            painter_->Update(window_, whole ? nullptr : &shown_, list_, params_.clientWidth, params_.clientHeight,
                             scale);
        }
        std::swap(list_, shown_);
        shownScale_ = scale;
        return true;
    }

    void Deliver(std::uint32_t msg, std::int32_t wParam, std::int32_t lParam = 0)
    {
        DeliverInput(params_, msg, wParam, lParam);
    }

    // A pointer position in window coordinates, as the game sees it.
    void DeliverPointer(std::uint32_t msg, std::int32_t wParam, int x, int y)
    {
        Deliver(msg, wParam, MakePointParam(GamePixel(x, windowScale_), GamePixel(y, windowScale_)));
    }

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
    int PixelScale()
    {
        int pixels = 0, h = 0, w = 0;
        if (SDL_GetRendererOutputSize(renderer_, &pixels, &h) != 0)
            return windowScale_;
        SDL_GetWindowSize(window_, &w, &h);
        return w > 0 ? std::clamp(windowScale_ * (pixels / w), 1, kMaxScale) : windowScale_;
    }

    static constexpr std::int64_t kDefaultFrameNs = 1'000'000'000 / 60;

    // The refresh of the display the window is on; 60 Hz where it is not known.
    void NoteRefresh()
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

    void Repaint()
    {
        MarkDirty();
        impl_.Wake();
    }
};

SdlWindowSystem::Impl::~Impl()
{
    if (wakeFd >= 0) {
        hangUpWakeFd.store(-1);
        ::close(wakeFd);
    }
}

void SdlWindowSystem::Impl::NoteWindow(SDL_Window* window)
{
    if (xFd >= 0 || wakeFd < 0)
        return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11)
        xFd = ConnectionNumber(info.info.x11.display);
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
        XSetErrorHandler(ReportXError);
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
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wakeFd, &one, sizeof one);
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

int SdlXErrorCount()
{
    return xErrors.load();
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
