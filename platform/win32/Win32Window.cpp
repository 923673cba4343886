#include "platform/win32/Win32Api.h"

#include "platform/core/UILock.h"
#include "platform/core/WideText.h"
#include "platform/win32/Win32Application.h"
#include "platform/win32/Win32Dpi.h"
#include "platform/win32/Win32Frames.h"
#include "platform/win32/Win32Picture.h"
#include "platform/win32/Win32Placement.h"
#include "platform/window/Scale.h"

#include <windows.h>

#include <atomic>
#include <mutex>
#include <utility>

namespace win32 {
namespace {

const wchar_t kClassName[] = L"ZimbrotWindow";
// A user message that arrived while this thread held the UI lock (a ShowWindow inside a
// handler activates the window at once) comes back through the queue as kRedeliver + its number.
constexpr UINT kRedeliver = WM_APP;
constexpr UINT kRedeliverLast = WM_APP + 0x0FFF;
constexpr UINT kPointerVisibility = WM_APP + 0x1000;

std::atomic<DWORD> windowThread{0};
std::atomic<HWND> mainWindow{nullptr};

class RealWindow final : public Window {
public:
    RealWindow(bool main, WindowEvents events)
        : main_(main), events_(std::move(events)),
          picture_([this](std::vector<Paint>& list, std::vector<Box>& changed) {
              if (pace_)
                  pace_->Painting();
              if (events_.paint)
                  events_.paint(list, changed);
          })
    {
    }

    ~RealWindow() override
    {
        if (hwnd_ == nullptr)
            return;
        pace_.reset();
        // Nothing of this object is reached while the window goes.
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        if (main_)
            mainWindow.store(nullptr);
        DestroyWindow(hwnd_);
        if (main_)
            DestroyApplicationWindow();
    }

    bool Make(const std::string& caption, int left, int top, int clientWidth, int clientHeight)
    {
        clientWidth_ = clientWidth;
        clientHeight_ = clientHeight;
        // Made at the system's DPI, then fitted to the DPI of the monitor it landed on.
        UINT dpi = WindowDpi(nullptr);
        scale_ = ScaleAt(dpi);
        SIZE frame = FrameSize(clientWidth * scale_, clientHeight * scale_, dpi);
        const std::wstring wide = Utf8ToWide(caption);
        HWND owner = main_ ? CreateApplicationWindow(wide.c_str()) : nullptr;
        hwnd_ = CreateWindowExW(0, kClassName, wide.c_str(), kStyle, left, top, frame.cx, frame.cy, owner, nullptr,
                                GetModuleHandleW(nullptr), this);
        if (hwnd_ == nullptr) {
            if (main_)
                DestroyApplicationWindow();
            return false;
        }
        pace_ = std::make_unique<FramePace>(hwnd_, [this] { PaintFrame(); });
        if (main_) {
            mainWindow.store(hwnd_);
            SetApplicationMainWindow(hwnd_);
        }
        // What a fixed frame without minimise and maximise boxes offers: Move and Close.
        if (HMENU menu = GetSystemMenu(hwnd_, FALSE))
            for (UINT command : {SC_RESTORE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE})
                DeleteMenu(menu, command, MF_BYCOMMAND);
        if (UINT own = WindowDpi(hwnd_); own != dpi)
            Fit(own, nullptr);
        SetIcons();
        return true;
    }

    void SetCaption(const std::string& caption) override
    {
        SetWindowTextW(hwnd_, Utf8ToWide(caption).c_str());
        // The task-bar button shows it.
        if (HWND app = ApplicationWindow(); main_ && app != nullptr)
            SetWindowTextW(app, Utf8ToWide(caption).c_str());
    }

    void Show(std::uint32_t showCmd) override
    {
        // The launching program's request (a shortcut set to run minimised or maximised) decides
        // the main window's first showing.
        if (main_ && !shown_ && showCmd != SW_HIDE) {
            shown_ = true;
            switch (StartupShowCommand()) {
            case SW_SHOWMINIMIZED:
            case SW_MINIMIZE:
            case SW_SHOWMINNOACTIVE:
            case SW_FORCEMINIMIZE:
                showCmd = SW_SHOWMINNOACTIVE;
                break;
            case SW_SHOWMAXIMIZED:
                showCmd = SW_SHOWMAXIMIZED;
                break;
            default:
                break;
            }
        }
        if (main_)
            ShowMainWindow(hwnd_, showCmd);
        else
            ShowWindow(hwnd_, static_cast<int>(showCmd));
    }

    bool Visible() const override { return IsWindowVisible(hwnd_) != FALSE; }

    bool GetPlacement(Placement& placement) override { return ReadPlacement(hwnd_, placement); }

    bool SetPlacement(const Placement& placement) override { return WritePlacement(hwnd_, placement); }

    bool Iconic() override { return IsIconic(hwnd_) != FALSE || (main_ && ApplicationIconic()); }

    void Invalidate() override
    {
        if (pace_)
            pace_->Changed();
    }

    void* Handle() const override { return hwnd_; }

    LRESULT Receive(UINT msg, WPARAM wParam, LPARAM lParam)
    {
        if (pace_ && pace_->Note(msg))
            return 0;
        switch (msg) {
        case WM_MOUSEMOVE:
            if (!tracking_) {
                TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd_, 0};
                tracking_ = TrackMouseEvent(&track) != FALSE;
            }
            Deliver(msg, wParam, InGamePixels(lParam));
            return 0;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            SetCapture(hwnd_);
            Deliver(msg, wParam, InGamePixels(lParam));
            return 0;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MBUTTONUP:
            if ((wParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) == 0)
                ReleaseCapture();
            Deliver(msg, wParam, InGamePixels(lParam));
            return 0;
        case WM_DPICHANGED:
            // Moved to a monitor of another DPI, or the desktop's DPI changed.
            Fit(HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
            return 0;
        case WM_SETCURSOR:
            // The class's arrow, set only as the pointer comes in: each SetCursor is a round trip
            // to Wine's server, even for the cursor already shown, and moves come often.
            if (reinterpret_cast<HWND>(wParam) == hwnd_ && LOWORD(lParam) == HTCLIENT) {
                if (!cursorSet_)
                    SetCursor(reinterpret_cast<HCURSOR>(GetClassLongPtrW(hwnd_, GCLP_HCURSOR)));
                cursorSet_ = true;
                return TRUE;
            }
            cursorSet_ = false;
            break;
        case WM_MOUSELEAVE:
            tracking_ = false;
            // Another window may set its own cursor before the pointer comes back.
            cursorSet_ = false;
            Deliver(msg, 0, 0);
            return 0;
        case WM_SYSCOMMAND:
            // A minimise asked of the main window (a key, the window manager) is the application's.
            if (main_ && (wParam & 0xFFF0) == SC_MINIMIZE) {
                MinimiseApplication();
                return 0;
            }
            if (main_ && (wParam & 0xFFF0) == SC_RESTORE && ApplicationIconic()) {
                RestoreApplication();
                return 0;
            }
            break;
        case WM_CLOSE:
            // The form decides; the window goes when the program takes it down.
            Deliver(msg, 0, 0);
            return 0;
        case WM_CAPTURECHANGED:
            cursorSet_ = false;
            break;
        case WM_ACTIVATE:
            cursorSet_ = false;
            Deliver(msg, LOWORD(wParam) != WA_INACTIVE ? 1 : 0, 0);
            break;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
            PaintNow();
            return 0;
        case kPointerVisibility:
            ShowCursor(wParam != 0);
            return 0;
        default:
            if (msg >= kRedeliver && msg <= kRedeliverLast) {
                Deliver(msg - kRedeliver, wParam, lParam);
                return 0;
            }
            break;
        }
        return DefWindowProcW(hwnd_, msg, wParam, lParam);
    }

    HWND hwnd_ = nullptr;

private:
    // The window's scale at `dpi`: its client area grows to match, at `suggested`'s corner when
    // the system gives one.
    void Fit(UINT dpi, const RECT* suggested)
    {
        scale_ = ScaleAt(dpi);
        SIZE frame = FrameSize(clientWidth_ * scale_, clientHeight_ * scale_, dpi);
        UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (suggested == nullptr ? SWP_NOMOVE : 0);
        SetWindowPos(hwnd_, nullptr, suggested != nullptr ? suggested->left : 0,
                     suggested != nullptr ? suggested->top : 0, frame.cx, frame.cy, flags);
        SetIcons();
        InvalidateRect(hwnd_, nullptr, FALSE);
    }

    // The icon resource at the window's scale: 32 x 32 and 16 x 16 per scale step.
    void SetIcons()
    {
        HINSTANCE module = GetModuleHandleW(nullptr);
        for (auto [which, size] : {std::pair{ICON_BIG, 32}, std::pair{ICON_SMALL, 16}}) {
            auto icon = static_cast<HICON>(
                LoadImageW(module, MAKEINTRESOURCEW(1), IMAGE_ICON, size * scale_, size * scale_, LR_SHARED));
            if (icon != nullptr)
                SendMessageW(hwnd_, WM_SETICON, which, reinterpret_cast<LPARAM>(icon));
        }
    }

    LPARAM InGamePixels(LPARAM lParam) const
    {
        int x = static_cast<short>(LOWORD(lParam));
        int y = static_cast<short>(HIWORD(lParam));
        return MAKELPARAM(GamePixel(x, scale_), GamePixel(y, scale_));
    }

    void Deliver(UINT msg, WPARAM wParam, LPARAM lParam)
    {
        if (UILock::HeldByThisThread()) {
            PostMessageW(hwnd_, kRedeliver + msg, wParam, lParam);
            return;
        }
        if (events_.input)
            events_.input(msg, static_cast<std::int32_t>(wParam), static_cast<std::int32_t>(lParam));
    }

    void PaintFrame() { picture_.PaintFrame(hwnd_, clientWidth_, clientHeight_, scale_); }

    void PaintNow() { picture_.PaintNow(hwnd_, clientWidth_, clientHeight_, scale_); }

    bool main_;
    WindowEvents events_;
    int clientWidth_ = 0;
    int clientHeight_ = 0;
    int scale_ = 1;  // device pixels per game pixel
    bool shown_ = false;
    bool tracking_ = false;
    bool cursorSet_ = false;
    WindowPicture picture_;
    std::unique_ptr<FramePace> pace_;
};

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE) {
        auto* self = static_cast<RealWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<RealWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    return self != nullptr ? self->Receive(msg, wParam, lParam) : DefWindowProcW(hwnd, msg, wParam, lParam);
}

void RegisterOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &WindowProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        // The program's icon resource, number 1.
        wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(1));
        wc.hIconSm = wc.hIcon;
        wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
        wc.lpszClassName = kClassName;
        RegisterClassExW(&wc);
    });
}

}  // namespace

std::unique_ptr<Window> Window::Create(const std::string& caption, int left, int top, int clientWidth, int clientHeight,
                                       bool main, WindowEvents events)
{
    RegisterOnce();
    windowThread.store(GetCurrentThreadId());
    auto window = std::make_unique<RealWindow>(main, std::move(events));
    if (!window->Make(caption, left, top, clientWidth, clientHeight))
        return nullptr;
    return window;
}

void RunLoop(const std::function<bool()>& stop)
{
    windowThread.store(GetCurrentThreadId());
    RunPacedLoop(stop);
}

void WakeLoop()
{
    if (DWORD thread = windowThread.load())
        PostThreadMessageW(thread, WM_NULL, 0, 0);
}

void SetPointerVisible(bool visible)
{
    if (HWND main = mainWindow.load())
        PostMessageW(main, kPointerVisibility, visible ? 1 : 0, 0);
}

std::uint32_t StartupShowCommand()
{
    STARTUPINFOW info{};
    info.cb = sizeof info;
    GetStartupInfoW(&info);
    return (info.dwFlags & STARTF_USESHOWWINDOW) != 0 ? info.wShowWindow : SW_SHOWNORMAL;
}

}  // namespace win32
