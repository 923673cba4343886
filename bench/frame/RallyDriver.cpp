// Plays the game in a real window as a tireless player would: finds the ball on the screen,
// keeps the paddles on it (a pointer move every 6 pixels it goes), and clicks the title screen
// when a game is lost.
// Prints the ball's speed in steps per second once a second, so that a measurement can wait for
// the fastest rally (4 ms a step: 250 steps a second).
//
//     rally_driver WINDOW SCALE     (with DISPLAY set; runs until killed)

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

Display* display = nullptr;
Window window = 0;
int scale = 1;

bool White(unsigned long pixel)
{
    return (pixel & 0xFFFFFF) == 0xFFFFFF;
}

// The ball's centre in game pixels: a white run of 4 to 13 pixels on a sampled row of the field
// (the paddles' lines are one pixel thick, the countdown's digit is wider), whose column is white
// for no more than 13 pixels around it.
bool FindBall(int& cx, int& cy)
{
    for (int gy = 3; gy < 207; gy += 5) {
        if (gy == 16 || gy == 192)
            continue;
        XImage* row = XGetImage(display, window, 0, gy * scale + scale / 2, 201 * scale, 1, AllPlanes, ZPixmap);
        if (row == nullptr)
            return false;
        std::vector<std::pair<int, int>> runs;  // first pixel, length
        int run = 0;
        for (int gx = 0; gx <= 201; ++gx) {
            bool white = gx < 201 && White(XGetPixel(row, gx * scale + scale / 2, 0));
            if (white) {
                ++run;
            } else {
                if (run >= 4 && run <= 13)
                    runs.emplace_back(gx - run, run);
                run = 0;
            }
        }
        XDestroyImage(row);
        for (auto [first, length] : runs) {
            int x = first + length / 2;
            XImage* column = XGetImage(display, window, x * scale + scale / 2, 0, 1, 208 * scale, AllPlanes, ZPixmap);
            if (column == nullptr)
                return false;
            int top = gy, bottom = gy;
            while (top > 0 && White(XGetPixel(column, 0, (top - 1) * scale + scale / 2)))
                --top;
            while (bottom < 207 && White(XGetPixel(column, 0, (bottom + 1) * scale + scale / 2)))
                ++bottom;
            XDestroyImage(column);
            if (bottom - top + 1 <= 13) {
                cx = x;
                cy = (top + bottom) / 2;
                return true;
            }
        }
    }
    return false;
}

bool TitleShown()
{
    // The heading's white at the middle of the "Zimbrot" text band.
    XImage* row = XGetImage(display, window, 16 * scale, 40 * scale, 176 * scale, 1, AllPlanes, ZPixmap);
    if (row == nullptr)
        return false;
    int white = 0;
    for (int x = 0; x < 176 * scale; ++x)
        white += White(XGetPixel(row, x, 0));
    XDestroyImage(row);
    return white > 20 * scale;
}

// The countdown's digit, over whose box a pointer move reaches the game in the digit's own
// coordinates.
bool DigitShown()
{
    XImage* row = XGetImage(display, window, 77 * scale, 104 * scale, 60 * scale, 1, AllPlanes, ZPixmap);
    if (row == nullptr)
        return false;
    int run = 0, longest = 0;
    for (int x = 0; x < 60; ++x) {
        run = White(XGetPixel(row, x * scale + scale / 2, 0)) ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    XDestroyImage(row);
    return longest > 13;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || (display = XOpenDisplay(nullptr)) == nullptr) {
        std::fprintf(stderr, "usage: DISPLAY=... %s WINDOW SCALE\n", argv[0]);
        return 2;
    }
    window = std::strtoul(argv[1], nullptr, 0);
    scale = std::atoi(argv[2]);
    int lastX = -1000, px = 100, py = 100, steps = 0;
    auto second = std::chrono::steady_clock::now();
    while (true) {
        std::this_thread::sleep_for(std::chrono::milliseconds(6));
        if (TitleShown()) {
            std::system(("xdotool mousemove --window " + std::to_string(window) + " " + std::to_string(40 * scale) +
                         " " + std::to_string(30 * scale) + " click 1")
                            .c_str());
            lastX = -1000;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            continue;
        }
        int x = 0, y = 0;
        if (!FindBall(x, y))
            continue;
        if (lastX > -1000 && std::abs(x - lastX) < 40)
            steps += std::abs(x - lastX);
        lastX = x;
        // The paddles follow the ball: their reach (66 values) centred on its box, so that
        // wherever it meets a line, a paddle is there.
        int wantX = std::max(0, x - 6 - 17), wantY = std::max(0, y - 6 - 17);
        bool overDigit = wantX >= 70 && wantX < 150 && wantY >= 50 && wantY < 160 && DigitShown();
        if (!overDigit && (std::abs(wantX - px) > 6 || std::abs(wantY - py) > 6)) {
            px = wantX;
            py = wantY;
            XWarpPointer(display, None, window, 0, 0, 0, 0, px * scale + scale / 2, py * scale + scale / 2);
            XFlush(display);
        }
        auto now = std::chrono::steady_clock::now();
        if (now - second >= std::chrono::seconds(1)) {
            std::printf("%d\n", steps);
            std::fflush(stdout);
            steps = 0;
            second = now;
        }
    }
}
