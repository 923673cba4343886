#include "platform/win32/Win32Api.h"

#include "platform/core/UILock.h"
#include "platform/core/WideText.h"
#include "platform/win32/Win32Application.h"
#include "platform/win32/Win32Frames.h"
#include "platform/win32/Win32Placement.h"
#include "platform/win32/Win32Render.h"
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
// The system menu and the close box only: the task-bar button, which is the application window's,
// minimises.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;

std::atomic<DWORD> windowThread{0};
std::atomic<HWND> mainWindow{nullptr};
std::atomic<int> scaleOverride{0};

// The per-monitor DPI calls came with Windows 10 (1607); older systems and Wine versions lack
// some, so they are looked up rather than linked.
template <typename Fn> Fn User32Call(const char* name)
{
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    FARPROC call = user32 != nullptr ? GetProcAddress(user32, name) : nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(call));
}

UINT WindowDpi(HWND hwnd)
{
    static const auto forWindow = User32Call<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
    static const auto forSystem = User32Call<UINT(WINAPI*)()>("GetDpiForSystem");
    if (hwnd != nullptr && forWindow != nullptr)
        if (UINT dpi = forWindow(hwnd))
            return dpi;
    if (forSystem != nullptr)
        if (UINT dpi = forSystem())
            return dpi;
    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

int ScaleAt(UINT dpi)
{
    int fixed = scaleOverride.load();
    return fixed != 0 ? fixed : ScaleFromDpi(dpi);
}

// The outer size of a window whose client area is the given one, its frame drawn at `dpi`.
SIZE FrameSize(int clientWidth, int clientHeight, UINT dpi)
{
    static const auto forDpi = User32Call<BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
    RECT frame{0, 0, clientWidth, clientHeight};
    if (forDpi == nullptr || !forDpi(&frame, kStyle, FALSE, 0, dpi))
        AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
    return {frame.right - frame.left, frame.bottom - frame.top};
}

class RealWindow final : public Window {
public:
    RealWindow(bool main, WindowEvents events) : main_(main), events_(std::move(events)) {}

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

    // Takes the window's picture and brings the back buffer up to it: the boxes where it changed,
    // or all of it in a new buffer. Gives the boxes drawn, in device pixels.
    std::vector<RECT> Refresh()
    {
        if (pace_)
            pace_->Painting();
        changed_.clear();
        if (events_.paint)
            events_.paint(list_, changed_);
        std::vector<RECT> drawn;
        const int width = clientWidth_ * scale_, height = clientHeight_ * scale_;
        if (buffer_.Fit(hwnd_, width, height)) {
            drawn.push_back({0, 0, width, height});
        } else {
            for (const Box& b : changed_)
                drawn.push_back({b.left * scale_, b.top * scale_, b.right * scale_, b.bottom * scale_});
        }
        for (const RECT& area : drawn)
            DrawList(buffer_.dc, list_, scale_, area);
        return drawn;
    }

    // The pace's frame: only what changed goes to the screen. A window that cannot be seen is
    // painted whole when it shows again, as the system asks then.
    void PaintFrame()
    {
        if (!IsWindowVisible(hwnd_) || IsIconic(hwnd_)) {
            InvalidateRect(hwnd_, nullptr, FALSE);
            return;
        }
        const std::vector<RECT> drawn = Refresh();
        if (drawn.empty())
            return;
        // Left as it was on release: this DC gets no state of ours, and under Wine the reset of a
        // common DC selects the system font again, which reads the X resources each frame.
        HDC dc = GetDCEx(hwnd_, nullptr, DCX_CACHE | DCX_CLIPSIBLINGS | DCX_NORESETATTRS);
        for (const RECT& r : drawn)
            BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, buffer_.dc, r.left, r.top, SRCCOPY);
        ReleaseDC(hwnd_, dc);
    }

    // The system's paint (the window shown, uncovered, restored), or one asked for while the
    // window could not be seen: what it asks for comes from the back buffer, with what changed.
    void PaintNow()
    {
        for (const RECT& r : Refresh())
            InvalidateRect(hwnd_, &r, FALSE);
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd_, &ps);
        const RECT& r = ps.rcPaint;
        BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, buffer_.dc, r.left, r.top, SRCCOPY);
        EndPaint(hwnd_, &ps);
    }

    // The window's picture as last drawn, at the client area's size in device pixels.
    struct BackBuffer {
        HDC dc = nullptr;
        HBITMAP bitmap = nullptr;
        HGDIOBJ oldBitmap = nullptr;
        int width = 0;
        int height = 0;

        ~BackBuffer() { Release(); }

        // True when the buffer is new and holds no picture yet.
        bool Fit(HWND hwnd, int w, int h)
        {
            if (dc != nullptr && w == width && h == height)
                return false;
            Release();
            BITMAPINFO info{};
            info.bmiHeader.biSize = sizeof info.bmiHeader;
            info.bmiHeader.biWidth = w;
            info.bmiHeader.biHeight = -h;  // top row first
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 32;
            info.bmiHeader.biCompression = BI_RGB;
            HDC screen = GetDC(hwnd);
            dc = CreateCompatibleDC(screen);
            void* bits = nullptr;
            bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
            if (bitmap == nullptr)
                bitmap = CreateCompatibleBitmap(screen, w, h);
            ReleaseDC(hwnd, screen);
            oldBitmap = SelectObject(dc, bitmap);
            width = w;
            height = h;
            return true;
        }

        void Release()
        {
            if (dc == nullptr)
                return;
            SelectObject(dc, oldBitmap);
            DeleteObject(bitmap);
            DeleteDC(dc);
            dc = nullptr;
        }
    };

    bool main_;
    WindowEvents events_;
    int clientWidth_ = 0;
    int clientHeight_ = 0;
    int scale_ = 1;  // device pixels per game pixel
    bool shown_ = false;
    bool tracking_ = false;
    bool cursorSet_ = false;
    std::vector<Paint> list_;
    std::vector<Box> changed_;
    BackBuffer buffer_;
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

void SetScaleOverride(int scale)
{
    scaleOverride.store(scale);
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
