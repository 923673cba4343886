#pragma once

#include <windows.h>

// The windows' scale at a display's DPI, on the <windows.h> side of the backend.
namespace win32 {

// The system menu and the close box only: the task-bar button, which is the application window's,
// minimises.
inline constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;

// The DPI of the monitor a window is on; of the system for none.
UINT WindowDpi(HWND hwnd);
// Device pixels per game pixel at `dpi`, unless a scale is set for every window.
int ScaleAt(UINT dpi);
// The outer size of a window whose client area is the given one, its frame drawn at `dpi`.
SIZE FrameSize(int clientWidth, int clientHeight, UINT dpi);

}  // namespace win32
