#pragma once

#include "platform/win32/Win32Api.h"

#include <windows.h>

#include <vector>

namespace win32 {

// Every game pixel is a scale x scale block; texts are drawn at the scaled em from their
// scaled corner, real glyphs rather than enlarged ones. Only `area` (device pixels) is drawn,
// over white, with the commands that reach it in their order: the pixels there are those a
// drawing of the whole list gives.
void DrawList(HDC dc, const std::vector<Paint>& list, int scale, const RECT& area);

}  // namespace win32
