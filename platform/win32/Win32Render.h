#pragma once

#include "platform/win32/Win32Api.h"

#include <windows.h>

#include <vector>

namespace win32 {

// Every game pixel is a scale x scale block; texts are drawn at the scaled em from their
// scaled corner, real glyphs rather than enlarged ones.
void DrawList(HDC dc, const std::vector<Paint>& list, int scale);

}  // namespace win32
