// Drawing a window's changed parts only gives its whole picture, and how pointer positions and the
// scale variable are read.

#include "platform/sdl/SdlRender.h"
#include "platform/sdl/SdlFonts.h"
#include "platform/sdl/SdlScale.h"
#include "tests/support/ChangingScene.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// A window's surface drawn by its own software renderer.
struct Canvas {
    // The 32-bit surface has the device size, and the software renderer draws straight into its
    // pixels. The painter keeps both the renderer and `fonts`, so `fonts` must outlive the canvas.
    Canvas(int width, int height, SdlFonts& fonts)
        : surface(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_XRGB8888)),
          renderer(SDL_CreateSoftwareRenderer(surface)), painter(std::make_unique<SdlPainter>(renderer, fonts))
    {
    }
    ~Canvas()
    {
        // The painter goes first because it uses the renderer, and the renderer is destroyed
        // before the surface it draws into.
        painter.reset();
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(surface);
    }
    bool operator==(const Canvas& other) const
    {
        // Compares pitch × height bytes of both surfaces. This holds only for canvases of the same
        // size and format, as every pair in the test is built.
        return std::memcmp(surface->pixels, other.surface->pixels,
                           static_cast<std::size_t>(surface->pitch) * surface->h) == 0;
    }
    SDL_Surface* surface;
    SDL_Renderer* renderer;
    std::unique_ptr<SdlPainter> painter;
};

TEST(SdlPainter, DrawingTheChangedAreasOnlyGivesTheSamePictureAsDrawingAll)
{
    SdlFonts fonts;
    // The canvases are 201×248 times the scale in device pixels, while DrawChanges is given the
    // size before scaling together with the scale.
    for (int scale : {1, 3}) {
        SCOPED_TRACE(scale);
        // The seed differs for each scale, so each pass runs its own sequence of changes.
        ChangingScene scene(20240611 + scale, {"●", "0", "10", "Hit", "3"});
        Canvas step(201 * scale, 248 * scale, fonts);
        Canvas whole(201 * scale, 248 * scale, fonts);
        DrawList shown = scene.List();
        // Passing nullptr as the previous list makes the first frame draw everything. `whole`
        // needs no such start because it is always drawn this way.
        step.painter->DrawChanges(nullptr, shown, 201, 248, scale);
        for (int frame = 0; frame < 150; ++frame) {
            for (int changes = scene.Pick(1, 3); changes > 0; --changes)
                scene.Change();
            DrawList list = scene.List();
            // `step` gets the list it last drew, so it redraws only the changed areas. `whole`
            // redraws everything, and the two surfaces must then match byte for byte.
            step.painter->DrawChanges(&shown, list, 201, 248, scale);
            whole.painter->DrawChanges(nullptr, list, 201, 248, scale);
            // ASSERT ends the test at the first frame that differs, since later frames would build
            // on a wrong picture.
            ASSERT_TRUE(step == whole) << "frame " << frame;
            // The next frame's changes are measured against what `step` now shows.
            shown = std::move(list);
        }
    }
}

TEST(GamePixel, DividesAndRoundsDown)
{
    struct Case {
        int device, scale, game;
    };
    // Rounds toward minus infinity, unlike C++ division: -1 at scale 2 gives -1, not 0. -5 at
    // scale 4 gives -2, and 121 at scale 2 gives 60.
    for (const Case& c : std::vector<Case>{{0, 1, 0},
                                           {7, 1, 7},
                                           {-3, 1, -3},
                                           {120, 2, 60},
                                           {121, 2, 60},
                                           {-1, 2, -1},
                                           {-2, 2, -1},
                                           {-3, 2, -2},
                                           {803, 4, 200},
                                           {-5, 4, -2}}) {
        EXPECT_EQ(GamePixel(c.device, c.scale), c.game) << c.device << " at " << c.scale;
    }
}

TEST(ScaleFromDpi, WholeStepsOf96FromOneToFour)
{
    struct Case {
        double dpi;
        int scale;
    };
    // The scale is dpi / 96 rounded down and kept from 1 to 4. So 144 gives 1, 192 gives 2, 960 is
    // held at 4, and 0 or a negative dpi gives 1.
    for (const Case& c : std::vector<Case>{{0, 1},
                                           {-96, 1},
                                           {72, 1},
                                           {96, 1},
                                           {143.9, 1},
                                           {144, 1},
                                           {191, 1},
                                           {192, 2},
                                           {288, 3},
                                           {384, 4},
                                           {960, 4}}) {
        EXPECT_EQ(ScaleFromDpi(c.dpi), c.scale) << c.dpi;
    }
}

TEST(ScaleOverride, TakesOneDigitFromOneToFourAndRefusesTheRestQuoted)
{
    struct Case {
        const char* value;  // null: not set
        int scale;
        const char* shown;  // the value as the refusal shows it; null: no refusal
    };
    // Only a single digit from 1 to 4 is taken. Unset and empty both give 0 with no message.
    // Anything else gives 0 and a message quoting the value with its controls, quotes, backslashes
    // and non-UTF-8 bytes escaped.
    for (const Case& c : std::vector<Case>{{nullptr, 0, nullptr},
                                           {"", 0, nullptr},
                                           {"1", 1, nullptr},
                                           {"4", 4, nullptr},
                                           {"0", 0, R"("0")"},
                                           {"5", 0, R"("5")"},
                                           {"-2", 0, R"("-2")"},
                                           {"2x", 0, R"("2x")"},
                                           {" 2", 0, R"(" 2")"},
                                           {"2 ", 0, R"("2 ")"},
                                           {"02", 0, R"("02")"},
                                           {"+2", 0, R"("+2")"},
                                           {"99999999999999999999", 0, R"("99999999999999999999")"},
                                           {"\x1b]0;owned\x07\x1b[2J", 0, R"("\x1b]0;owned\x07\x1b[2J")"},
                                           {"2\nzimbrot: fine", 0, R"("2\nzimbrot: fine")"},
                                           {"a\"b\\c\td\r\x7f", 0, R"("a\"b\\c\td\r\x7f")"},
                                           // A full-width two is shown as it is; a C1 control and a
                                           // byte that is not UTF-8 are not.
                                           {"\xef\xbc\x92", 0, "\"\xef\xbc\x92\""},
                                           {"\xc2\x9b[2J\xff", 0, R"("\xc2\x9b[2J\xff")"}}) {
        // SCOPED_TRACE cannot take a null pointer, so the unset case gets a label of its own.
        SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
        // Overwrite is on, so each case replaces the value left by the one before.
        if (c.value != nullptr)
            setenv("ZIMBROT_SCALE", c.value, 1);
        else
            unsetenv("ZIMBROT_SCALE");
        std::string refusal;
        EXPECT_EQ(ScaleOverride(&refusal), c.scale);
        if (c.shown == nullptr)
            EXPECT_EQ(refusal, "");
        else
            EXPECT_EQ(refusal, std::string("ZIMBROT_SCALE=") + c.shown +
                                   " is not a whole number from 1 to 4; using the desktop's scale");
    }
    // Leaves the variable unset, so tests that run later in the same process read the desktop's
    // scale.
    unsetenv("ZIMBROT_SCALE");
}

}  // namespace
