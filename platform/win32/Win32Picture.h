#pragma once

#include "platform/win32/Win32Api.h"

#include <windows.h>

#include <functional>
#include <vector>

// A window's picture, on the <windows.h> side of the backend: kept in a back buffer (a DIB
// section at the client area's size in device pixels), brought up to the window's draw list
// where it changed, and copied to the screen only there.
namespace win32 {

class WindowPicture {
public:
    // The window's WindowEvents::paint.
    using PaintEvent = std::function<void(std::vector<Paint>& list, std::vector<Box>& changed)>;

    explicit WindowPicture(PaintEvent paint) : paint_(std::move(paint)) {}
    ~WindowPicture();
    WindowPicture(const WindowPicture&) = delete;
    WindowPicture& operator=(const WindowPicture&) = delete;

    // The sizes are the client area's in game pixels. The pace's frame: only what changed goes
    // to the screen. A window that cannot be seen is painted whole when it shows again, as the
    // system asks then.
    void PaintFrame(HWND hwnd, int clientWidth, int clientHeight, int scale);
    // The system's paint (the window shown, uncovered, restored), or one asked for while the
    // window could not be seen: what it asks for comes from the back buffer, with what changed.
    void PaintNow(HWND hwnd, int clientWidth, int clientHeight, int scale);

private:
    // Takes the window's picture and brings the back buffer up to it: the boxes where it changed,
    // or all of it in a new buffer. Gives the boxes drawn, in device pixels.
    std::vector<RECT> Refresh(HWND hwnd, int clientWidth, int clientHeight, int scale);
    // True when the buffer is new and holds no picture yet.
    bool Fit(HWND hwnd, int width, int height);
    void Release();

    PaintEvent paint_;
    std::vector<Paint> list_;
    std::vector<Box> changed_;
    // The window's picture as last drawn.
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ oldBitmap_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace win32
