// The program at a whole-number scale on a real X server: the window's size, the picture as the
// 1x one enlarged block for block outside its texts, real glyphs at the scaled size, and pointer
// positions divided down to game pixels.

#include "tests/support/XSession.h"

#include <gtest/gtest.h>
// After the test framework: Xlib's macros (None, Bool) clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <fstream>
#include <memory>

namespace {

struct Box {
    int left, top, right, bottom;
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// Where the title screen and the countdown show text, in game pixels, with room for the labels'
// sizes, which follow the installed faces.
const std::vector<Box> kTitleTexts = {{16, 16, 201, 64}, {96, 64, 201, 88}, {56, 184, 201, 213}, {16, 224, 201, 237}};
const std::vector<Box> kCountdownTexts = {
    {77, 56, 140, 152}, {96, 104, 108, 116}, {80, 216, 201, 228}, {80, 232, 201, 244}};

bool InAny(const std::vector<Box>& boxes, int x, int y)
{
    for (const Box& b : boxes)
        if (b.Contains(x, y))
            return true;
    return false;
}

void WriteBest(const TempDir& dir, int value)
{
    std::ofstream out(dir.File("Best.dat"), std::ios::binary);
    for (int i = 0; i < 4; ++i)
        out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Sets the desktop's X resources, as a desktop that scales its programs does.
void SetResources(const XSession& x, const std::string& resources)
{
    Display* display = XOpenDisplay(x.DisplayName().c_str());
    ASSERT_NE(display, nullptr);
    XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.c_str()), static_cast<int>(resources.size()));
    XCloseDisplay(display);
}

// Game pixels outside `texts` where the scaled picture is not the 1x one enlarged.
int BlocksThatDiffer(const Image& one, const Image& scaled, int scale, const std::vector<Box>& texts)
{
    int differ = 0;
    for (int y = 0; y < one.height; ++y)
        for (int x = 0; x < one.width; ++x) {
            if (InAny(texts, x, y))
                continue;
            bool same = true;
            for (int dy = 0; dy < scale; ++dy)
                for (int dx = 0; dx < scale; ++dx)
                    same = same && scaled.At(x * scale + dx, y * scale + dy) == one.At(x, y);
            differ += !same;
        }
    return differ;
}

int CountWhite(const Image& image, const Box& box)
{
    int n = 0;
    for (int y = box.top; y < box.bottom && y < image.height; ++y)
        for (int x = box.left; x < box.right && x < image.width; ++x)
            n += image.At(x, y) == 0xFFFFFF;
    return n;
}

// One run of the program on its own X server, with the title screen up.
struct GameRun {
    GameRun(const std::vector<std::string>& xvfbArguments, const std::string& resources,
            const std::map<std::string, std::string>& environment)
        : x(false, xvfbArguments)
    {
        if (!x.Ok())
            return;
        if (!resources.empty())
            SetResources(x, resources);
        WriteBest(dir, 7);
        game = std::make_unique<Program>(x, CopyZimbrot(dir), dir.Path(), environment);
        window = x.WaitForWindow("Zimbrot");
    }

    bool Size(int& width, int& height)
    {
        int left = 0, top = 0;
        return x.Geometry(window, left, top, width, height);
    }

    // Waits until the title screen is drawn (its heading white), and reads it.
    bool Title(Image& image, int scale)
    {
        return WaitFor([&] {
            image = x.Capture(window);
            return image.width == 201 * scale &&
                   CountWhite(image, {16 * scale, 16 * scale, 192 * scale, 64 * scale}) > 200 * scale * scale;
        });
    }

    XSession x;
    TempDir dir;
    std::unique_ptr<Program> game;
    unsigned long window = 0;
};

struct ScaleCase {
    const char* name;
    std::vector<std::string> xvfbArguments;
    std::string resources;
    std::map<std::string, std::string> environment;
    int scale;
    std::string stderrLine;  // the one line expected on stderr, or empty for none
};

TEST(HiDpi, TheScaleComesFromTheDesktopOrTheVariable)
{
    const std::vector<ScaleCase> cases = {
        {"96 dpi", {}, "", {}, 1, ""},
        {"Xvfb at 192 dpi", {"-dpi", "192"}, "", {}, 2, ""},
        // A larger screen, so that the whole window can be read back.
        {"Xvfb at 300 dpi", {"-dpi", "300", "-screen", "0", "2048x1536x24"}, "", {}, 3, ""},
        {"Xft.dpi 192 on a 96 dpi screen", {}, "Xft.dpi:\t192\n", {}, 2, ""},
        {"Xft.dpi 96 wins over the screen's 192", {"-dpi", "192"}, "Xft.dpi:\t96\n", {}, 1, ""},
        {"ZIMBROT_SCALE=2 at 96 dpi", {}, "", {{"ZIMBROT_SCALE", "2"}}, 2, ""},
        {"ZIMBROT_SCALE=1 at 192 dpi", {"-dpi", "192"}, "", {{"ZIMBROT_SCALE", "1"}}, 1, ""},
        {"ZIMBROT_SCALE=5 is refused", {"-dpi", "192"}, "", {{"ZIMBROT_SCALE", "5"}}, 2, "ZIMBROT_SCALE"},
        {"ZIMBROT_SCALE=big is refused", {}, "", {{"ZIMBROT_SCALE", "big"}}, 1, "ZIMBROT_SCALE"},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(c.name);
        GameRun run(c.xvfbArguments, c.resources, c.environment);
        ASSERT_TRUE(run.x.Ok());
        ASSERT_NE(run.window, 0u) << run.game->Stderr();
        int width = 0, height = 0;
        ASSERT_TRUE(run.Size(width, height));
        EXPECT_EQ(width, 201 * c.scale);
        EXPECT_EQ(height, 248 * c.scale);
        Image title;
        EXPECT_TRUE(run.Title(title, c.scale)) << "title screen not drawn";
        run.x.Close(run.window);
        EXPECT_EQ(run.game->Wait(), 0) << run.game->Stderr();
        std::string err = run.game->Stderr();
        if (c.stderrLine.empty()) {
            EXPECT_EQ(err, "");
        } else {
            EXPECT_NE(err.find(c.stderrLine), std::string::npos) << err;
            EXPECT_EQ(err.find('\n'), err.size() - 1) << "more than one line: " << err;
        }
    }
}

// Clicks the title screen and waits for the countdown's first digit over the field.
bool StartCountdown(GameRun& run, int scale, Image& image)
{
    const std::string w = std::to_string(run.window);
    // The click lands on the heading; the pointer then stays still, so the paddles keep their
    // places from the layout.
    run.x.Xdotool("mousemove --window " + w + " " + std::to_string(40 * scale) + " " + std::to_string(30 * scale) +
                  " click 1");
    return WaitFor([&] {
        image = run.x.Capture(run.window);
        // The score strip shows (white) and the digit is up (white in its box).
        return image.width == 201 * scale && image.At(2 * scale, 240 * scale) == 0xFFFFFF &&
               CountWhite(image, {77 * scale, 56 * scale, 140 * scale, 152 * scale}) > 300 * scale * scale;
    });
}

TEST(HiDpi, TheTwiceScaledPictureIsTheOneTimesPictureEnlargedOutsideItsTexts)
{
    GameRun one({}, "", {});
    GameRun two({"-dpi", "192"}, "", {});
    ASSERT_TRUE(one.x.Ok() && two.x.Ok());
    ASSERT_NE(one.window, 0u) << one.game->Stderr();
    ASSERT_NE(two.window, 0u) << two.game->Stderr();

    Image title1, title2;
    ASSERT_TRUE(one.Title(title1, 1));
    ASSERT_TRUE(two.Title(title2, 2));
    if (const char* keep = std::getenv("ZIMBROT_SCREENSHOTS")) {
        title1.WritePpm(std::string(keep) + "/title-1x.ppm");
        title2.WritePpm(std::string(keep) + "/title-2x.ppm");
    }
    EXPECT_EQ(BlocksThatDiffer(title1, title2, 2, kTitleTexts), 0);

    // The heading is drawn by the font engine at an em of 96: about four times the white of the
    // 1x heading, and not that heading's pixels enlarged.
    const Box heading{16, 16, 201, 64};
    int white1 = CountWhite(title1, heading);
    int white2 = CountWhite(title2, {32, 32, 402, 128});
    EXPECT_GT(white2, 3 * white1);
    EXPECT_LT(white2, 5 * white1);
    int enlargedDiffers = 0;
    for (int y = 32; y < 128; ++y)
        for (int x = 32; x < 402; ++x)
            enlargedDiffers += title2.At(x, y) != title1.At(x / 2, y / 2);
    EXPECT_GT(enlargedDiffers, 200) << "the 2x heading is the 1x heading enlarged";

    Image count1, count2;
    ASSERT_TRUE(StartCountdown(one, 1, count1)) << one.game->Stderr();
    ASSERT_TRUE(StartCountdown(two, 2, count2)) << two.game->Stderr();
    if (const char* keep = std::getenv("ZIMBROT_SCREENSHOTS")) {
        count1.WritePpm(std::string(keep) + "/countdown-1x.ppm");
        count2.WritePpm(std::string(keep) + "/countdown-2x.ppm");
    }
    EXPECT_EQ(BlocksThatDiffer(count1, count2, 2, kCountdownTexts), 0);

    for (GameRun* run : {&one, &two}) {
        run->x.Close(run->window);
        EXPECT_EQ(run->game->Wait(), 0) << run->game->Stderr();
    }
}

TEST(HiDpi, APointerAtTwiceAGamePixelMovesThePaddlesToThatPixel)
{
    GameRun run({}, "", {{"ZIMBROT_SCALE", "2"}});
    ASSERT_TRUE(run.x.Ok());
    ASSERT_NE(run.window, 0u) << run.game->Stderr();
    Image image;
    ASSERT_TRUE(StartCountdown(run, 2, image)) << run.game->Stderr();
    const std::string w = std::to_string(run.window);
    // Game pixel (60, 40): the device pixels (120, 80) to (121, 81) all mean it.
    for (const char* at : {"121 81", "120 80"}) {
        SCOPED_TRACE(at);
        run.x.Xdotool("mousemove --window " + w + " 10 10");
        run.x.Xdotool("mousemove --window " + w + " " + at);
        // The bottom paddle's row: its end block grey at x 60, white blocks from 61 to 101.
        auto bottomAt60 = [&] {
            image = run.x.Capture(run.window);
            for (int dy = 0; dy < 2; ++dy) {
                int y = 2 * 192 + dy;
                if (image.At(119, y) != 0 || image.At(120, y) != 0x808080 || image.At(121, y) != 0x808080 ||
                    image.At(122, y) != 0xFFFFFF || image.At(203, y) != 0xFFFFFF || image.At(204, y) != 0)
                    return false;
            }
            return true;
        };
        EXPECT_TRUE(WaitFor(bottomAt60)) << "bottom paddle not at 60";
        // The left paddle's column: white blocks from 40 down to 80, its lowest block grey.
        for (int dx = 0; dx < 2; ++dx) {
            int x = 2 * 16 + dx;
            EXPECT_EQ(image.At(x, 79), 0u);
            EXPECT_EQ(image.At(x, 80), 0xFFFFFFu);
            EXPECT_EQ(image.At(x, 161), 0xFFFFFFu);
            EXPECT_EQ(image.At(x, 162), 0x808080u);
            EXPECT_EQ(image.At(x, 163), 0x808080u);
            EXPECT_EQ(image.At(x, 164), 0u);
        }
    }
    run.x.Close(run.window);
    EXPECT_EQ(run.game->Wait(), 0) << run.game->Stderr();
}

}  // namespace
