// The Windows window painted at most once a refresh of its display: changes made faster than that
// are painted together, and the last of them always reaches the screen.

#include "platform/win32/Win32WindowSystem.h"
#include "tests/support/WaitFor.h"
#include "tests/windows/FrameProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

constexpr int kWidth = 201;
constexpr int kHeight = 248;
constexpr int kBox = 10;
constexpr RECT kWhole{0, 0, kWidth, kHeight};

// Each change moves a box and gives it another colour, so that any picture but the last leaves a
// pixel that differs from the last one.
RECT BoxOf(int step)
{
    int x = (step * 7) % (kWidth - kBox), y = (step * 13) % (kHeight - kBox);
    return {x, y, x + kBox, y + kBox};
}

TColor ColourOf(int step)
{
    return 0x800000 | static_cast<TColor>(step & 0x7FFF);
}

// Every pixel where the picture of `step` differs from the window's, or -1 for a wrong size.
int WrongPixels(probe::Window window, int step)
{
    int width = 0, height = 0;
    const std::vector<std::uint32_t> pixels = probe::ClientPixels(window, width, height);
    if (width < kWidth || width % kWidth != 0 || height != width / kWidth * kHeight)
        return -1;
    const int scale = width / kWidth;
    const RECT box = BoxOf(step);
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            bool inside = x >= box.left && x < box.right && y >= box.top && y < box.bottom;
            std::uint32_t seen = pixels[static_cast<std::size_t>(y * scale) * width + x * scale];
            wrong += seen != (inside ? ColourOf(step) : clBlack);
        }
    return wrong;
}

struct Burst {
    const char* name;
    int changes;
    std::chrono::microseconds pause;  // between two changes
};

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
            for (int i = 0; i < burst.changes; ++i) {
                step.store(++last);
                host->Invalidate();
                if (burst.pause.count() > 0)
                    std::this_thread::sleep_for(burst.pause);
            }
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
