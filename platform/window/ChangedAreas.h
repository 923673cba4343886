#pragma once

#include "platform/window/Graphics.h"

#include <vector>

// The parts of the window (in the list's coordinates, inside `bounds`) where `after` may paint a
// pixel differently from `before`, as a few boxes. Commands are compared in painting order, so
// a pixel outside the boxes is painted by the same commands in the same order in both lists: a
// backend that keeps the window's last picture redraws only these boxes, clipped to each, and
// gets the picture a whole redraw would give.
std::vector<RECT> ChangedAreas(const DrawList& before, const DrawList& after, const RECT& bounds);

// Where a command can change pixels: a fill inside its box, a text anywhere in its clip.
RECT CommandReach(const DrawCommand& command);
