#pragma once

#include "platform/window/Graphics.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

// The scene the frame-pace suites change in bursts, faster than a display refreshes, in a
// 201 x 248 window: each change moves a box and gives it another colour, so that any picture but
// the last leaves a pixel that differs from the last one.
namespace paced {

inline constexpr int kWidth = 201;
inline constexpr int kHeight = 248;
inline constexpr int kBox = 10;
inline constexpr RECT kWhole{0, 0, kWidth, kHeight};

inline RECT BoxOf(int step)
{
    int x = (step * 7) % (kWidth - kBox), y = (step * 13) % (kHeight - kBox);
    return {x, y, x + kBox, y + kBox};
}

inline TColor ColourOf(int step)
{
    return 0x800000 | static_cast<TColor>(step & 0x7FFF);
}

// Every pixel where the picture of `step` differs from the window's, which `at(x, y)` reads in
// game pixels.
template <typename At> int WrongPixels(int step, At at)
{
    const RECT box = BoxOf(step);
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            bool inside = x >= box.left && x < box.right && y >= box.top && y < box.bottom;
            wrong += at(x, y) != (inside ? ColourOf(step) : clBlack);
        }
    return wrong;
}

struct Burst {
    const char* name;
    int changes;
    std::chrono::microseconds pause;  // between two changes
};

// The burst's changes, each asking the window to draw again; gives the last step made.
template <typename Invalidate> int Play(const Burst& burst, std::atomic<int>& step, int last, Invalidate invalidate)
{
    for (int i = 0; i < burst.changes; ++i) {
        step.store(++last);
        invalidate();
        if (burst.pause.count() > 0)
            std::this_thread::sleep_for(burst.pause);
    }
    return last;
}

}  // namespace paced
