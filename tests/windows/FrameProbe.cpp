/*
 * Lets tests inspect and drive the program's real windows through plain Win32 calls, converting
 * the opaque Window to HWND at each call. Window lookups go by the program's window class, and a
 * frame's properties are read from its style bits, its visibility and its outer rectangle.
 * AnswerNextBox and PumpUntil work as a pair. AnswerNextBox leaves a thread timer whose callback
 * runs inside any message loop on this thread, including a message box's own modal loop; it
 * reports the box and posts OK. PumpUntil dispatches messages, with its own timer keeping
 * GetMessageW returning so that its condition is asked again.
 */
#include "tests/windows/FrameProbe.h"

#include <windows.h>

#include <cwchar>
#include <string>
#include <utility>

namespace probe {

Window MainWindow()
{
    return FindWindowExW(nullptr, nullptr, L"ZimbrotWindow", nullptr);
}

Window WindowNamed(const char* caption)
{
    std::wstring wide;
    // Each byte is widened on its own, so only ASCII captions arrive unchanged.
    for (const char* c = caption; *c != '\0'; ++c)
        wide.push_back(static_cast<wchar_t>(*c));
    return FindWindowExW(nullptr, nullptr, L"ZimbrotWindow", wide.c_str());
}

Window Owner(Window window)
{
    // GW_OWNER gives the owner, which is not the same as the parent. For an unowned top-level
    // window it gives nullptr.
    return GetWindow(static_cast<HWND>(window), GW_OWNER);
}

Frame FrameOf(Window window)
{
    const auto hwnd = static_cast<HWND>(window);
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
    const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
    Frame f;
    // WS_CAPTION is two style bits, so the test requires both of them to be set.
    f.caption = (style & WS_CAPTION) == WS_CAPTION;
    f.systemMenu = (style & WS_SYSMENU) != 0;
    f.minimizeBox = (style & WS_MINIMIZEBOX) != 0;
    f.maximizeBox = (style & WS_MAXIMIZEBOX) != 0;
    f.sizable = (style & WS_THICKFRAME) != 0;
    f.appWindow = (exStyle & WS_EX_APPWINDOW) != 0;
    f.toolWindow = (exStyle & WS_EX_TOOLWINDOW) != 0;
    f.visible = IsWindowVisible(hwnd) != FALSE;
    f.iconic = IsIconic(hwnd) != FALSE;
    f.enabled = IsWindowEnabled(hwnd) != FALSE;
    RECT r{};
    GetWindowRect(hwnd, &r);
    // Taken from the window rectangle, so the size includes the frame and caption.
    f.width = r.right - r.left;
    f.height = r.bottom - r.top;
    return f;
}

Entry SystemMenuEntry(Window window, unsigned command)
{
    HMENU menu = GetSystemMenu(static_cast<HWND>(window), FALSE);
    if (menu == nullptr)
        return Entry::Absent;
    const UINT state = GetMenuState(menu, command, MF_BYCOMMAND);
    // GetMenuState returns -1 when no entry carries that command id.
    if (state == static_cast<UINT>(-1))
        return Entry::Absent;
    return (state & (MF_GRAYED | MF_DISABLED)) != 0 ? Entry::Greyed : Entry::Enabled;
}

void PostSystemCommand(Window window, unsigned command)
{
    // Posted rather than sent, so the command is handled only when this thread next pumps
    // messages.
    PostMessageW(static_cast<HWND>(window), WM_SYSCOMMAND, command, 0);
}

std::vector<std::uint32_t> ClientPixels(Window window, int& width, int& height)
{
    const auto hwnd = static_cast<HWND>(window);
    RECT r{};
    GetClientRect(hwnd, &r);
    width = r.right - r.left;
    height = r.bottom - r.top;
    std::vector<std::uint32_t> pixels;
    if (width <= 0 || height <= 0)
        return pixels;
    HDC dc = GetDC(hwnd);
    HDC memory = CreateCompatibleDC(dc);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height makes a top-down DIB, so pixel (x, y) sits at index y*width+x.
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap != nullptr) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, width, height, dc, 0, 0, SRCCOPY);
        // Makes sure the BitBlt has finished writing into bits before they are read.
        GdiFlush();
        const auto* words = static_cast<const std::uint32_t*>(bits);
        pixels.reserve(static_cast<std::size_t>(width) * height);
        for (int i = 0; i < width * height; ++i)
            pixels.push_back(words[i] & 0xFFFFFF);  // B, G, R, unused in memory
        // The old bitmap is selected back in first, because GDI does not delete a bitmap that is
        // still selected into a DC.
        SelectObject(memory, old);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(hwnd, dc);
    return pixels;
}

void Spoil(Window window, const int (&box)[4])
{
    const auto hwnd = static_cast<HWND>(window);
    const RECT r{box[0], box[1], box[2], box[3]};
    HDC dc = GetDC(hwnd);
    HBRUSH brush = CreateSolidBrush(RGB(255, 0, 255));
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    ReleaseDC(hwnd, dc);
    // FALSE queues the area for WM_PAINT without erasing its background, so only the program's own
    // painting can restore it.
    InvalidateRect(hwnd, &r, FALSE);
}

int RefreshHz(Window window)
{
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    HMONITOR monitor = MonitorFromWindow(static_cast<HWND>(window), MONITOR_DEFAULTTONEAREST);
    // A frequency of 0 or 1 means the hardware default, so it falls back to 60 as well.
    if (GetMonitorInfoW(monitor, &info) && EnumDisplaySettingsW(info.szDevice, ENUM_CURRENT_SETTINGS, &mode) &&
        mode.dmDisplayFrequency > 1)
        return static_cast<int>(mode.dmDisplayFrequency);
    return 60;
}

namespace {

// Shared between AnswerNextBox and LookForBox, so only one request can be pending at a time.
std::function<void(Window)> boxSeen;
UINT_PTR boxTimer = 0;

BOOL CALLBACK FindBox(HWND hwnd, LPARAM found)
{
    wchar_t name[16] = {};
    GetClassNameW(hwnd, name, 16);
    // The first visible window of this dialog class that belongs to the thread ends the
    // enumeration.
    if (IsWindowVisible(hwnd) && wcscmp(name, L"#32770") == 0) {
        *reinterpret_cast<HWND*>(found) = hwnd;
        return FALSE;
    }
    return TRUE;
}

// Runs inside the box's own message loop.
void CALLBACK LookForBox(HWND, UINT, UINT_PTR, DWORD)
{
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), &FindBox, reinterpret_cast<LPARAM>(&box));
    if (box == nullptr)
        return;
    // The timer is killed before the callback runs, so it cannot fire again while the box is
    // handled.
    KillTimer(nullptr, boxTimer);
    if (boxSeen)
        boxSeen(box);
    boxSeen = nullptr;
    // Posting IDOK lets the box's own loop close it, which unblocks whatever call showed the box.
    PostMessageW(box, WM_COMMAND, IDOK, 0);
}

}  // namespace

void AnswerNextBox(std::function<void(Window box)> seen)
{
    boxSeen = std::move(seen);
    // A thread timer with no window is dispatched by any message loop on this thread. That lets
    // the test make the call that shows the box as a plain blocking call.
    boxTimer = SetTimer(nullptr, 0, 20, &LookForBox);
}

bool PumpUntil(const std::function<bool()>& done, double seconds)
{
    // A thread timer, so that `done` is asked again while nothing else arrives.
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, nullptr);
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
    // The condition is asked once before pumping, so one that is already true returns without
    // waiting.
    bool result = done();
    MSG msg;
    // A return of 0 (WM_QUIT) or -1 also ends the loop.
    while (!result && GetTickCount64() < end && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        result = done();
    }
    KillTimer(nullptr, timer);
    return result;
}

}  // namespace probe
