#pragma once

#include "platform/win32/Win32Api.h"

#include <windows.h>

namespace win32 {

// A window's placement record, in the plain fields of Win32Api.h.
bool ReadPlacement(HWND hwnd, Placement& placement);
// Sets the state and the corner; the size stays the window's own at its scale.
bool WritePlacement(HWND hwnd, const Placement& placement);

}  // namespace win32
