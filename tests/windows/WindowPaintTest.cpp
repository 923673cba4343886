// A Windows window that has followed many changes, each painted where it changed only, shows
// the picture a new window drawn whole shows; and what the system asks it to paint again (a part
// uncovered) comes back as it was.

#include "platform/core/UILock.h"
#include "platform/win32/Win32Api.h"
#include "platform/win32/Win32WindowSystem.h"
#include "tests/support/ChangingScene.h"
#include "tests/support/WaitFor.h"
#include "tests/windows/FrameProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

constexpr int kWidth = 201;
constexpr int kHeight = 248;

WindowParams Params(const char* caption, int left, ChangingScene& scene)
{
    WindowParams params;
    params.caption = caption;
    params.left = left;
    params.top = 0;
    params.clientWidth = kWidth;
    params.clientHeight = kHeight;
    params.paint = [&scene](DrawList& list) { scene.Paint(list); };
    return params;
}

bool SamePicture(probe::Window a, probe::Window b)
{
    int wa = 0, ha = 0, wb = 0, hb = 0;
    const std::vector<std::uint32_t> pa = probe::ClientPixels(a, wa, ha);
    const std::vector<std::uint32_t> pb = probe::ClientPixels(b, wb, hb);
    return !pa.empty() && wa == wb && ha == hb && pa == pb;
}

TEST(WindowPaint, ChangedPartsPaintedAloneGiveTheWholePictureAndAnUncoveredPartComesBack)
{
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        Win32WindowSystem windows;
        win32::SetScaleOverride(scale);
        ChangingScene scene(20261213 + scale, {"●", "0", "10", "BestHit", "3", "ゲームオーバー"});
        NativeWindow native(nullptr, nullptr);
        std::unique_ptr<WindowHost> followed = windows.CreateHost(native, Params("followed", 0, scene));
        followed->Show(SW_SHOWNORMAL);
        std::unique_ptr<WindowHost> whole;
        std::atomic<bool> done{false};
        std::thread player([&] {
            // Changes at the ball's pace and faster, so that frames hold one change or several.
            for (int change = 0; change < 400; ++change) {
                {
                    UIGuard guard;
                    scene.Change();
                }
                followed->Invalidate();
                std::this_thread::sleep_for(std::chrono::microseconds(change % 2 == 0 ? 4000 : 500));
            }
            windows.Post([&] {
                whole = windows.CreateHost(native, Params("whole", 400, scene));
                whole->Show(SW_SHOWNORMAL);
            });
            probe::Window a = nullptr, b = nullptr;
            EXPECT_TRUE(WaitFor([&] {
                a = probe::WindowNamed("followed");
                b = probe::WindowNamed("whole");
                return a != nullptr && b != nullptr && SamePicture(a, b);
            })) << "the window that followed the changes differs from one drawn whole";
            if (a != nullptr && b != nullptr) {
                // Painted over outside the program and handed back to it, as a part uncovered is.
                probe::Spoil(a, {kWidth / 4 * scale, kHeight / 4 * scale, kWidth * scale, kHeight / 2 * scale});
                EXPECT_TRUE(WaitFor([&] { return SamePicture(a, b); })) << "the spoilt part did not come back";
            }
            done.store(true);
            windows.Wake();
        });
        windows.RunMessageLoop([&] { return done.load(); });
        player.join();
        whole.reset();
        followed.reset();
    }
    win32::SetScaleOverride(0);
}

}  // namespace
