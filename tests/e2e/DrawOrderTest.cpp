// How the field's elements lie over each other in the real window: the countdown digit's black
// box hides the ball behind it, and a paddle's line is drawn over the ball's box. (The paddles
// move only along their lines, rows 16 and 192 and columns 16 and 184, which never reach the
// digit's box.)

#include "tests/support/XSession.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

bool White(std::uint32_t p)
{
    return ((p >> 16) & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) > 0xC0 && (p & 0xFF) > 0xC0;
}

bool Lit(std::uint32_t p)
{
    return ((p >> 16) & 0xFF) > 0x20 || ((p >> 8) & 0xFF) > 0x20 || (p & 0xFF) > 0x20;
}

bool Inside(const Image& image, int x, int y)
{
    return x >= 0 && y >= 0 && x < image.width && y < image.height;
}

bool TitleShown(const Image& image)
{
    int white = 0;
    for (int x = 16; x < 192 && Inside(image, x, 40); ++x)
        white += White(image.At(x, 40));
    return white > 5;
}

// The digit's strokes are wider than the ball's glyph.
bool DigitShown(const Image& image)
{
    int run = 0, longest = 0;
    for (int x = 77; x < 137 && Inside(image, x, 104); ++x) {
        run = White(image.At(x, 104)) ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest > 13;
}

// The paddles' lines: rows 16 and 192, columns 16 and 184.
bool OnPaddleLine(int x, int y)
{
    return y == 16 || y == 192 || x == 16 || x == 184;
}

struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;  // inclusive
};

// The ball's glyph: around the filled 3 x 3 white blocks of the field (a paddle is one pixel
// thick), the box of the lit pixels off the paddles' lines.
bool FindDisc(const Image& image, Box& disc)
{
    long sx = 0, sy = 0, n = 0;
    for (int y = 1; y < 206 && y + 1 < image.height; ++y)
        for (int x = 1; x + 1 < image.width; ++x) {
            bool block = true;
            for (int dy = -1; dy <= 1 && block; ++dy)
                for (int dx = -1; dx <= 1 && block; ++dx)
                    block = White(image.At(x + dx, y + dy));
            if (block) {
                sx += x;
                sy += y;
                ++n;
            }
        }
    if (n == 0)
        return false;
    int cx = static_cast<int>(sx / n), cy = static_cast<int>(sy / n);
    disc = {cx, cy, cx, cy};
    for (int y = cy - 8; y <= cy + 8 && y < 208; ++y)
        for (int x = cx - 8; x <= cx + 8; ++x)
            if (Inside(image, x, y) && !OnPaddleLine(x, y) && Lit(image.At(x, y))) {
                disc.left = std::min(disc.left, x);
                disc.top = std::min(disc.top, y);
                disc.right = std::max(disc.right, x);
                disc.bottom = std::max(disc.bottom, y);
            }
    return true;
}

// Pixels that are not white on a paddle's line from `from` to `to` (both included): row `line`
// when `across`, else column `line`.
int GapsInLine(const Image& image, bool across, int line, int from, int to)
{
    int gaps = 0;
    for (int i = from; i <= to; ++i) {
        int x = across ? i : line, y = across ? line : i;
        gaps += !Inside(image, x, y) || !White(image.At(x, y));
    }
    return gaps;
}

bool Matches(const Image& image, int left, int top, const Image& picture)
{
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (!Inside(image, left + x, top + y) || image.At(left + x, top + y) != picture.At(x, y))
                return false;
    return true;
}

void Keep(const Image& image, const std::string& name)
{
    if (const char* keep = std::getenv("ZIMBROT_SCREENSHOTS"))
        image.WritePpm(std::string(keep) + "/" + name);
}

TEST(DrawOrder, TheDigitHidesTheBallAndAPaddleLineCrossesIt)
{
    XSession x;
    ASSERT_TRUE(x.Ok());
    TempDir dir;
    std::ofstream(dir.File("Best.dat"), std::ios::binary).write("\0\0\0\0", 4);
    Program game(x, CopyZimbrot(dir), dir.Path());
    unsigned long window = x.WaitForWindow("Zimbrot");
    ASSERT_NE(window, 0u) << game.Stderr();
    const std::string click = "mousemove --window " + std::to_string(window) + " 40 30 click 1";
    ASSERT_TRUE(WaitFor([&] { return TitleShown(x.Capture(window)); }));

    // The first countdown: the ball waits at (96, 104), inside the digit's box, until it ends.
    x.Xdotool(click);
    Image countdown;
    ASSERT_TRUE(WaitFor([&] {
        countdown = x.Capture(window);
        return !TitleShown(countdown) && DigitShown(countdown);
    })) << "no countdown";
    Keep(countdown, "countdown.ppm");

    // Then a rally: the paddles kept on the ball, until a frame shows the ball on the bottom
    // paddle's line or the right paddle's, the paddle reaching past it on both sides.
    Image ball;  // the glyph with a pixel of ground around it
    bool crossed = false;
    int px = -100, py = -100;
    auto deadline = std::chrono::steady_clock::now() + 120s;
    while (!crossed && std::chrono::steady_clock::now() < deadline) {
        Image frame = x.Capture(window);
        if (TitleShown(frame)) {
            x.Xdotool(click);
            px = py = -100;
            continue;
        }
        Box disc;
        if (DigitShown(frame) || !FindDisc(frame, disc))
            continue;
        bool clear = true;
        for (int line : {16, 192})
            clear = clear && (disc.top > line + 1 || disc.bottom < line - 1);
        for (int line : {16, 184})
            clear = clear && (disc.left > line + 1 || disc.right < line - 1);
        if (ball.pixels.empty() && clear) {
            ball.width = disc.right - disc.left + 3;
            ball.height = disc.bottom - disc.top + 3;
            for (int y = disc.top - 1; y <= disc.bottom + 1; ++y)
                for (int x = disc.left - 1; x <= disc.right + 1; ++x)
                    ball.pixels.push_back(frame.At(x, y));
        }
        auto onLine = [&](bool across, int line, int from, int to) {
            int a = across ? disc.top : disc.left, b = across ? disc.bottom : disc.right;
            if (line < a || line > b || GapsInLine(frame, across, line, from - 4, from - 4) != 0 ||
                GapsInLine(frame, across, line, to + 4, to + 4) != 0)
                return false;
            Keep(frame, "paddle-over-ball.ppm");
            EXPECT_EQ(GapsInLine(frame, across, line, from - 4, to + 4), 0)
                << "the ball's box breaks the paddle's line " << line;
            return true;
        };
        crossed = onLine(true, 192, disc.left, disc.right) || onLine(false, 184, disc.top, disc.bottom);
        // The paddles' reach centred on the ball.
        int cx = (disc.left + disc.right) / 2, cy = (disc.top + disc.bottom) / 2;
        int wantX = std::max(0, cx - 23), wantY = std::max(0, cy - 23);
        if (std::abs(wantX - px) > 3 || std::abs(wantY - py) > 3) {
            px = wantX;
            py = wantY;
            x.MovePointer(window, px, py);
        }
    }
    EXPECT_TRUE(crossed) << "the ball never met the bottom or the right paddle";

    // Had the ball been drawn over the digit, its glyph would show in the digit's box.
    ASSERT_GT(ball.width, 5) << "the ball was never seen away from the paddles";
    int seen = 0;
    for (int top = 50; top < 160; ++top)
        for (int left = 70; left < 135; ++left)
            seen += Matches(countdown, left, top, ball);
    EXPECT_EQ(seen, 0) << "the ball shows through the digit";
    x.Close(window);
    EXPECT_EQ(game.Wait(), 0) << game.Stderr();
}

}  // namespace
