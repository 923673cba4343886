// The Windows window painted at most once a refresh of its display: changes made faster than that
// are painted together, and the last of them always reaches the screen.

#include "platform/win32/Win32WindowSystem.h"
#include "tests/support/PacedScene.h"
#include "tests/support/WaitFor.h"
#include "tests/windows/FrameProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace paced;

// Every pixel where the picture of `step` differs from the window's, or -1 for a wrong size.
int WrongPixels(probe::Window window, int step)
{
    int width = 0, height = 0;
    const std::vector<std::uint32_t> pixels = probe::ClientPixels(window, width, height);
    if (width < kWidth || width % kWidth != 0 || height != width / kWidth * kHeight)
        return -1;
    const int scale = width / kWidth;
    return paced::WrongPixels(
        step, [&](int x, int y) { return pixels[static_cast<std::size_t>(y * scale) * width + x * scale]; });
}

// At a ball's 4 ms, faster, as fast as a thread can make them, and one alone after a quiet stretch.
constexpr Burst kBursts[] = {
    {"a change each 4 ms", 50, std::chrono::microseconds(4000)},
    {"a change each 1 ms", 200, std::chrono::microseconds(1000)},
    {"flat out", 2000, std::chrono::microseconds(0)},
    {"one change", 1, std::chrono::microseconds(0)},
};

TEST(WindowPace, TheLastOfABurstOfChangesReachesTheScreenAndPaintsKeepToTheRefresh)
{
    Win32WindowSystem windows;
    std::atomic<int> step{0};
    std::atomic<int> paints{0};
    WindowParams params;
    params.caption = "pace";
    params.mainWindow = true;
    params.clientWidth = kWidth;
    params.clientHeight = kHeight;
    params.paint = [&](DrawList& list) {
        const int s = step.load();
        AddFill(list, kWhole, kWhole, clBlack);
        AddFill(list, BoxOf(s), kWhole, ColourOf(s));
        paints.fetch_add(1);
    };
    NativeWindow native(nullptr, nullptr);
    std::unique_ptr<WindowHost> host = windows.CreateHost(native, params);
    host->Show(SW_SHOWNORMAL);
    const probe::Window window = probe::MainWindow();
    ASSERT_NE(window, nullptr);
    const int hz = probe::RefreshHz(window);
    const auto refresh = std::chrono::nanoseconds(1'000'000'000 / hz);

    std::atomic<bool> done{false};
    std::thread player([&] {
        EXPECT_TRUE(WaitFor([&] { return WrongPixels(window, 0) == 0; })) << "the first picture never showed";
        int last = 0;
        for (const Burst& burst : kBursts) {
            SCOPED_TRACE(burst.name);
            std::this_thread::sleep_for(3 * refresh);  // a quiet stretch first
            const int paintsBefore = paints.load();
            const auto start = std::chrono::steady_clock::now();
            last = Play(burst, step, last, [&] { host->Invalidate(); });
            int wrong = -2;
            EXPECT_TRUE(WaitFor([&] { return (wrong = WrongPixels(window, last)) == 0; }))
                << wrong << " pixels differ from the last change's picture";
            const auto spent = std::chrono::steady_clock::now() - start;
            // A paint after a quiet stretch comes at once, each further one a refresh after the last.
            const int painted = paints.load() - paintsBefore;
            EXPECT_LE(painted, spent / refresh + 1) << burst.changes << " changes painted " << painted << " times over "
                                                    << spent / std::chrono::milliseconds(1) << " ms at " << hz << " Hz";
            EXPECT_GE(painted, 1);
        }
        done.store(true);
        windows.Wake();
    });
    windows.RunMessageLoop([&] { return done.load(); });
    player.join();
    host.reset();
}

}  // namespace
