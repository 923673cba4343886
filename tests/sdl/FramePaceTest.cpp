// A window drawn at most once a refresh of its display, on a real X server: changes made faster
// than that are drawn together, and the last of them always reaches the screen.

#include <gtest/gtest.h>  // before X11's headers, whose macros clash with it

#include "platform/sdl/SdlWindowSystem.h"
#include "tests/support/PacedScene.h"
#include "tests/support/WaitFor.h"
#include "tests/support/XSession.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using namespace paced;

// Every pixel where the picture of `step` differs from the image, or -1 for a wrong size.
int WrongPixels(const Image& image, int step)
{
    if (image.width != kWidth || image.height != kHeight)
        return -1;
    return paced::WrongPixels(step, [&](int x, int y) { return image.At(x, y); });
}

// As fast as a thread can make them; at a ball's 4 ms; one alone after a quiet stretch.
constexpr Burst kBursts[] = {
    {"flat out", 3000, std::chrono::microseconds(0)},
    {"a change each 4 ms", 150, std::chrono::microseconds(4000)},
    {"a change each 0.5 ms", 600, std::chrono::microseconds(500)},
    {"one change", 1, std::chrono::microseconds(0)},
};

TEST(FramePace, TheLastOfABurstOfChangesReachesTheScreenAndFramesKeepToTheRefresh)
{
    XSession session;
    ASSERT_TRUE(session.Ok()) << "Xvfb did not start";
    ::setenv("DISPLAY", session.DisplayName().c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    ::setenv("ZIMBROT_SCALE", "1", 1);
    SdlWindowSystem windows;
    SDL_DisplayMode mode{};
    int hz = SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate : 60;
    const auto refresh = std::chrono::nanoseconds(1'000'000'000 / hz);

    std::atomic<int> step{0};
    std::atomic<int> frames{0};  // paints of a picture other than the one before
    int painted = -1;
    WindowParams params;
    params.caption = "pace";
    params.mainWindow = true;
    params.clientWidth = kWidth;
    params.clientHeight = kHeight;
    params.paint = [&](DrawList& list) {
        int s = step.load();
        AddFill(list, BoxOf(s), kWhole, ColourOf(s));
        if (s != painted)
            frames.fetch_add(1);
        painted = s;
    };
    NativeWindow native(nullptr, nullptr);
    std::unique_ptr<WindowHost> host = windows.CreateHost(native, params);
    host->Show(SW_SHOWNORMAL);

    std::atomic<bool> done{false};
    std::thread player([&] {
        unsigned long window = session.WaitForWindow("pace");
        EXPECT_NE(window, 0ul) << "the window was never mapped";
        EXPECT_TRUE(WaitFor([&] { return WrongPixels(session.Capture(window), 0) == 0; }))
            << "the first picture never showed";
        int last = 0;
        for (const Burst& burst : kBursts) {
            SCOPED_TRACE(burst.name);
            int framesBefore = frames.load();
            auto start = std::chrono::steady_clock::now();
            last = Play(burst, step, last, [&] { host->Invalidate(); });
            int wrong = -2;
            EXPECT_TRUE(WaitFor([&] { return (wrong = WrongPixels(session.Capture(window), last)) == 0; }))
                << wrong << " pixels differ from the last change's picture";
            auto spent = std::chrono::steady_clock::now() - start;
            // A frame after a quiet stretch comes at once, each further one a refresh after the last.
            int drawn = frames.load() - framesBefore;
            EXPECT_LE(drawn, spent / refresh + 1)
                << "frames drawn over " << spent / std::chrono::milliseconds(1) << " ms at " << hz << " Hz";
            EXPECT_GE(drawn, 1);
            // Quiet for more than a refresh, so that the next burst starts after a quiet stretch.
            std::this_thread::sleep_for(3 * refresh);
        }
        done.store(true);
        windows.Wake();
    });
    windows.RunMessageLoop([&] { return done.load(); });
    player.join();
    host.reset();
}

}  // namespace
