// A Windows window that has followed many changes, each painted where it changed only, shows
// the picture a new window drawn whole shows; and what the system asks it to paint again (a part
// uncovered) comes back as it was.

#include "platform/core/UILock.h"
#include "platform/win32/Win32Api.h"
#include "platform/win32/Win32WindowSystem.h"
#include "tests/support/WaitFor.h"
#include "tests/windows/FrameProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

namespace {

constexpr int kWidth = 201;
constexpr int kHeight = 248;
constexpr RECT kWhole{0, 0, kWidth, kHeight};

// Elements that move, show, hide and change their texts over one another, as a game's do.
struct Scene {
    struct Element {
        RECT box;
        TColor colour;
        std::string text;  // empty: a plain fill
        bool shown = true;
    };
    std::vector<Element> elements;

    void Paint(DrawList& list) const
    {
        AddFill(list, kWhole, kWhole, clBlack);
        for (const Element& e : elements) {
            if (!e.shown)
                continue;
            RECT clip = IntersectRect(e.box, kWhole);
            AddFill(list, e.box, clip, e.colour);
            if (!e.text.empty()) {
                TFont font;
                font.Color = e.colour ^ 0xFFFFFF;
                font.Height = -11 - static_cast<int>(e.colour % 8);
                AddText(list, e.box, clip, font, e.text);
            }
        }
    }
};

WindowParams Params(const char* caption, int left, Scene& scene)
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
        std::mt19937 random(20261213 + scale);
        auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
        Scene scene;
        const char* texts[] = {"●", "0", "10", "BestHit", "3", "ゲームオーバー"};
        for (int i = 0; i < 12; ++i) {
            int l = pick(-10, 190), t = pick(-10, 240);
            scene.elements.push_back({{l, t, l + pick(1, 60), t + pick(1, 40)},
                                      static_cast<TColor>(pick(0, 0xFFFFFF)),
                                      i % 3 == 0 ? texts[pick(0, 5)] : ""});
        }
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
                    Scene::Element& e = scene.elements[pick(0, 11)];
                    switch (pick(0, 3)) {
                    case 0: {  // a one-pixel step, as the ball's
                        int dx = pick(-1, 1), dy = pick(-1, 1);
                        e.box = {e.box.left + dx, e.box.top + dy, e.box.right + dx, e.box.bottom + dy};
                        break;
                    }
                    case 1: {  // a jump, as a paddle's after the pointer
                        int w = e.box.right - e.box.left, h = e.box.bottom - e.box.top;
                        int l = pick(-20, 200), t = pick(-20, 240);
                        e.box = {l, t, l + w, t + h};
                        break;
                    }
                    case 2:
                        e.shown = !e.shown;
                        break;
                    default:
                        if (!e.text.empty())
                            e.text = texts[pick(0, 5)];
                        break;
                    }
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
