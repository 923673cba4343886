#pragma once

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

// How many device pixels make one game pixel, in each direction: a whole number from 1 to 4. The
// game works in its own pixels (the layout's 96 dpi); each backend finds the desktop's scale its
// own way and shares these rules.
inline constexpr int kMaxScale = 4;

// A desktop's DPI as a scale: over 96, rounded down, from 1 to 4; 1 when the DPI is unknown.
inline int ScaleFromDpi(double dpi)
{
    if (!(dpi > 0))
        return 1;
    double scale = std::floor(dpi / 96.0);
    return scale < 1 ? 1 : scale > kMaxScale ? kMaxScale : static_cast<int>(scale);
}

// ZIMBROT_SCALE when it holds a whole number from 1 to 4, else 0. A value that is there but
// unusable is reported in `refusal` (one line, without its end).
inline int ScaleOverride(std::string* refusal)
{
    const char* value = std::getenv("ZIMBROT_SCALE");
    if (value == nullptr)
        return 0;
    char* end = nullptr;
    errno = 0;
    long n = std::strtol(value, &end, 10);
    if (*value != '\0' && end != value && *end == '\0' && errno == 0 && n >= 1 && n <= kMaxScale)
        return static_cast<int>(n);
    if (refusal != nullptr)
        *refusal =
            std::string("ZIMBROT_SCALE=\"") + value + "\" is not a whole number from 1 to 4; using the desktop's scale";
    return 0;
}

// A pointer coordinate in device pixels as the game sees it: divided by the scale, rounded down
// (a held button reports positions left of and above the window too).
inline int GamePixel(int device, int scale)
{
    return device >= 0 ? device / scale : -((-device + scale - 1) / scale);
}
