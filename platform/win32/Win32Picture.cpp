/*
 * Keeps a window's picture in a 32-bit top-down DIB section and redraws it from the paint event's
 * draw list. Refresh asks for the list and the changed boxes. It redraws the whole buffer when Fit
 * made a new one, and otherwise only the changed boxes scaled to device pixels. PaintFrame copies
 * those boxes straight to the window. PaintNow invalidates them and copies whatever the system's
 * paint covers.
 */
#include "platform/win32/Win32Picture.h"

#include "platform/win32/Win32Render.h"

namespace win32 {

WindowPicture::~WindowPicture()
{
    Release();
}

std::vector<RECT> WindowPicture::Refresh(HWND hwnd, int clientWidth, int clientHeight, int scale)
{
    changed_.clear();
    // changed_ is cleared first, so with no paint event only a new buffer gets drawn.
    if (paint_)
        paint_(list_, changed_);
    std::vector<RECT> drawn;
    const int width = clientWidth * scale, height = clientHeight * scale;
    // A new buffer holds no earlier picture, so all of it counts as changed. For example, a 200 x
    // 150 client area at scale 2 draws one 400 x 300 box.
    if (Fit(hwnd, width, height)) {
        drawn.push_back({0, 0, width, height});
    } else {
        for (const Box& b : changed_)
            drawn.push_back({b.left * scale, b.top * scale, b.right * scale, b.bottom * scale});
    }
    for (const RECT& area : drawn)
        DrawList(dc_, list_, scale, area);
    return drawn;
}

void WindowPicture::PaintFrame(HWND hwnd, int clientWidth, int clientHeight, int scale)
{
    // Hidden or minimised, nothing is drawn. The invalidation makes the system send WM_PAINT once
    // the window shows again, and PaintNow then draws it.
    if (!IsWindowVisible(hwnd) || IsIconic(hwnd)) {
        InvalidateRect(hwnd, nullptr, FALSE);
        return;
    }
    const std::vector<RECT> drawn = Refresh(hwnd, clientWidth, clientHeight, scale);
    if (drawn.empty())
        return;
    // Left as it was on release: this DC gets no state of ours, and under Wine the reset of a
    // common DC selects the system font again, which reads the X resources each frame.
    HDC dc = GetDCEx(hwnd, nullptr, DCX_CACHE | DCX_CLIPSIBLINGS | DCX_NORESETATTRS);
    for (const RECT& r : drawn)
        BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, dc_, r.left, r.top, SRCCOPY);
    ReleaseDC(hwnd, dc);
}

void WindowPicture::PaintNow(HWND hwnd, int clientWidth, int clientHeight, int scale)
{
    for (const RECT& r : Refresh(hwnd, clientWidth, clientHeight, scale))
        InvalidateRect(hwnd, &r, FALSE);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    const RECT& r = ps.rcPaint;
    BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, dc_, r.left, r.top, SRCCOPY);
    EndPaint(hwnd, &ps);
}

bool WindowPicture::Fit(HWND hwnd, int width, int height)
{
    if (dc_ != nullptr && width == width_ && height == height_)
        return false;
    Release();
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(hwnd);
    dc_ = CreateCompatibleDC(screen);
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // If the DIB section cannot be made, a screen-compatible bitmap is used instead.
    if (bitmap_ == nullptr)
        bitmap_ = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(hwnd, screen);
    oldBitmap_ = SelectObject(dc_, bitmap_);
    width_ = width;
    height_ = height;
    return true;
}

void WindowPicture::Release()
{
    if (dc_ == nullptr)
        return;
    SelectObject(dc_, oldBitmap_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
    dc_ = nullptr;
}

}  // namespace win32
