/*
 * Finds the DPI a window is drawn at and turns it into a scale and an outer frame size. It calls
 * the per-monitor user32 functions when the system has them and falls back to system-wide answers
 * when it does not. A scale set through SetScaleOverride replaces the DPI's own scale for every
 * window.
 */
#include "platform/win32/Win32Dpi.h"

#include "platform/win32/Win32Api.h"
#include "platform/window/Scale.h"

#include <atomic>

namespace win32 {
namespace {

// 0 means no override; any other value is what ScaleAt returns at every DPI. It is atomic, so one
// thread may set it while another reads it.
std::atomic<int> scaleOverride{0};

// The per-monitor DPI calls came with Windows 10 (1607); older systems and Wine versions lack
// some, so they are looked up rather than linked.
template <typename Fn> Fn User32Call(const char* name)
{
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    FARPROC call = user32 != nullptr ? GetProcAddress(user32, name) : nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(call));
}

}  // namespace

UINT WindowDpi(HWND hwnd)
{
    static const auto forWindow = User32Call<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
    static const auto forSystem = User32Call<UINT(WINAPI*)()>("GetDpiForSystem");
    // Each step falls through when its call is missing or answers 0. The last resort is the
    // screen's logical DPI, or 96 if even that is not positive.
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

SIZE FrameSize(int clientWidth, int clientHeight, UINT dpi)
{
    static const auto forDpi = User32Call<BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
    RECT frame{0, 0, clientWidth, clientHeight};
    // Without the per-DPI call, or when it fails, the frame is measured at the system DPI instead.
    if (forDpi == nullptr || !forDpi(&frame, kStyle, FALSE, 0, dpi))
        AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
    return {frame.right - frame.left, frame.bottom - frame.top};
}

void SetScaleOverride(int scale)
{
    scaleOverride.store(scale);
}

}  // namespace win32
