#pragma once

#include "platform/window/Scale.h"

#include <string>

// The desktop's scale on X11: the X resource Xft.dpi, else the screen's own DPI, over 96,
// rounded down. 1 when neither is known. `display` is an X display name (null: $DISPLAY).
int X11DesktopScale(const char* display = nullptr);

// Whether a Wayland compositor offers a seat. Empty when it does; else the reason, in one line.
// SDL 2.26 crashes when its Wayland driver starts on a compositor without one.
std::string WaylandSeatProblem();
