#pragma once

#include "platform/core/Conversions.h"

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

// ZIMBROT_SCALE when it is one digit from 1 to 4 and nothing else, else 0; empty counts as unset.
// A value that is there but unusable is reported in `refusal`, quoted so that it stays one
// harmless line on a terminal (without its end).
inline int ScaleOverride(std::string* refusal)
{
    const char* value = std::getenv("ZIMBROT_SCALE");
    if (value == nullptr || *value == '\0')
        return 0;
    if (value[0] >= '1' && value[0] <= '0' + kMaxScale && value[1] == '\0')
        return value[0] - '0';
    if (refusal != nullptr)
        *refusal = "ZIMBROT_SCALE=" + QuotedForTerminal(value) +
                   " is not a whole number from 1 to 4; using the desktop's scale";
    return 0;
}

// A pointer coordinate in device pixels as the game sees it: divided by the scale, rounded down
// (a held button reports positions left of and above the window too).
inline int GamePixel(int device, int scale)
{
    return device >= 0 ? device / scale : -((-device + scale - 1) / scale);
}
