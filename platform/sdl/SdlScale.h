#pragma once

#include <string>

// How many device pixels make one game pixel, in each direction: a whole number from 1 to 4.
inline constexpr int kMaxScale = 4;

// The desktop's scale on X11: the X resource Xft.dpi, else the screen's own DPI, over 96,
// rounded down. 1 when neither is known. `display` is an X display name (null: $DISPLAY).
int X11DesktopScale(const char* display = nullptr);

// ZIMBROT_SCALE when it holds a whole number from 1 to 4, else 0. A value that is there but
// unusable is reported in `refusal` (one line, without its end).
int ScaleOverride(std::string* refusal);

// A pointer coordinate in device pixels as the game sees it: divided by the scale, rounded down
// (a held button reports positions left of and above the window too).
inline int GamePixel(int device, int scale)
{
    return device >= 0 ? device / scale : -((-device + scale - 1) / scale);
}

// Whether a Wayland compositor offers a seat. Empty when it does; else the reason, in one line.
// SDL 2.26 crashes when its Wayland driver starts on a compositor without one.
std::string WaylandSeatProblem();
