// The pointer over the real window, as the X server draws it: hidden over the field, and still
// hidden when it leaves the window and comes back onto a label of the score strip, which takes
// no moves; the paddles along the bottom paddle's row; the pointer after a game over and over
// the error box of a failed store.

#include "tests/support/TestFiles.h"
#include "tests/support/XSession.h"

#include <gtest/gtest.h>

#include <fstream>
#include <utility>
#include <vector>

namespace {

// Whether a text is drawn across a row of the window: more white pixels there than the ball
// and a paddle's end could give.
bool TextInRow(XSession& x, unsigned long window, int y, int left, int right)
{
    Image image = x.Capture(window);
    int white = 0;
    for (int px = left; px < right && px < image.width; ++px)
        white += image.height > y && image.At(px, y) == 0xFFFFFF;
    return white > 5;
}

// The heading, and the prompt under it.
bool TitleShown(XSession& x, unsigned long window)
{
    return TextInRow(x, window, 40, 16, 192);
}

bool PromptShown(XSession& x, unsigned long window)
{
    return TextInRow(x, window, 198, 56, 153);
}

TEST(Pointer, LeavingAndComingBackOntoAStripLabelKeepsItHidden)
{
    // The first game ends some six seconds after the click; should it end before the pointer is
    // back, the title screen lies under it and the round is played again with a new program.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        XSession x;
        ASSERT_TRUE(x.Ok());
        TempDir dir;
        std::ofstream(dir.File("Best.dat"), std::ios::binary).write("\0\0\0\0", 4);
        Program game(x, CopyZimbrot(dir), dir.Path());
        unsigned long window = x.WaitForWindow("Zimbrot");
        ASSERT_NE(window, 0u) << game.Stderr();
        const std::string w = std::to_string(window);
        ASSERT_TRUE(WaitFor([&] { return TitleShown(x, window); }));

        x.Xdotool("mousemove --window " + w + " 40 30 click 1");
        ASSERT_TRUE(WaitFor([&] { return !TitleShown(x, window); }));
        x.Xdotool("mousemove --window " + w + " 30 180");  // the ground of the field
        EXPECT_TRUE(WaitFor([&] { return !x.PointerShown(); })) << "shown over the field";
        x.Xdotool("mousemove --window " + w + " 120 236");  // the "BestHit" label
        ASSERT_TRUE(x.WaitUntilHandled(window));
        EXPECT_FALSE(x.PointerShown()) << "shown over the label";

        // Outside, the root window's pointer shows.
        x.Xdotool("mousemove 5 5");
        EXPECT_TRUE(WaitFor([&] { return x.PointerShown(); })) << "hidden outside the window";
        ASSERT_TRUE(x.WaitUntilHandled(window));  // the program has had the leave

        // Back onto the label, which takes no moves: no handler runs, the count stays below 0.
        x.Xdotool("mousemove --window " + w + " 120 236");
        ASSERT_TRUE(x.WaitUntilHandled(window));
        bool shown = x.PointerShown();
        bool gameOver = TitleShown(x, window);
        x.Close(window);
        EXPECT_EQ(game.Wait(), 0) << game.Stderr();
        if (gameOver)
            continue;
        EXPECT_FALSE(shown) << "shown again over the label after a leave";
        return;
    }
    FAIL() << "every game ended before the pointer came back";
}

// The paddles as drawn: where the bottom one starts along its row, right of the left paddle's
// column, and the left one down its column (the first lit pixel), or -1.
int BottomPaddleLeft(const Image& image)
{
    for (int px = 17; px < image.width && image.height > 192; ++px)
        if (image.At(px, 192) != 0)
            return px;
    return -1;
}

int LeftPaddleTop(const Image& image)
{
    for (int py = 17; py < 208 && py < image.height; ++py)
        if (image.At(16, py) != 0)
            return py;
    return -1;
}

// Starts the game on `x` and clicks its title screen until the countdown comes; false when it
// does not.
bool StartAGame(XSession& x, unsigned long window)
{
    const std::string w = std::to_string(window);
    if (!WaitFor([&] { return TitleShown(x, window); }))
        return false;
    // Clicked again until the title screen goes: the window takes input a moment after it shows.
    return WaitFor([&] {
        x.Xdotool("mousemove --window " + w + " 40 30 click 1");
        return WaitFor([&] { return !TitleShown(x, window); }, 2s);
    });
}

// Along the bottom paddle's row from its left end rightwards: the paddle takes the moves over
// its own 42 pixels, so nothing follows them; the first move past it is the field's, and puts
// the paddle's left end under the pointer again. The pointer stays hidden all the while.
TEST(Pointer, AlongTheBottomPaddlesRowThePaddleTakesTheMovesOverItself)
{
    const struct {
        int x;
        int bottomLeft;  // where the paddles are after the move
        int leftTop;
        const char* what;
    } moves[] = {
        {30, 30, 150, "onto the paddle's left end"},
        {51, 30, 150, "over its middle"},
        {71, 30, 150, "over its right end, its 42nd pixel"},
        {72, 72, 192, "the first pixel past it"},
    };
    // The walk is made in the countdown or the first moments of play; should the game end first,
    // the title screen lies under the pointer and the walk is made again with a new program.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        XSession x(true);
        ASSERT_TRUE(x.Ok());
        TempDir dir;
        WriteBytes(dir.File("Best.dat"), {0, 0, 0, 0});
        Program game(x, CopyZimbrot(dir), dir.Path(), {{"SDL_AUDIODRIVER", "dummy"}});
        unsigned long window = x.WaitForWindow("Zimbrot");
        ASSERT_NE(window, 0u) << game.Stderr();
        ASSERT_TRUE(StartAGame(x, window)) << game.Stderr();

        // On the ground of the field, clear of the digit and the ball: the paddles come here.
        x.MovePointer(window, 30, 150);
        ASSERT_TRUE(WaitFor([&] {
            Image image = x.Capture(window);
            return BottomPaddleLeft(image) == 30 && LeftPaddleTop(image) == 150;
        })) << "the paddles did not follow";
        bool gameOver = false;
        int from = 30;
        for (const auto& move : moves) {
            for (int px = from; px <= move.x; ++px)
                x.MovePointer(window, px, 192);
            from = move.x + 1;
            ASSERT_TRUE(x.WaitUntilHandled(window));
            Image image = x.Capture(window);
            if ((gameOver = TitleShown(x, window)))
                break;
            EXPECT_EQ(BottomPaddleLeft(image), move.bottomLeft) << move.what;
            EXPECT_EQ(LeftPaddleTop(image), move.leftTop) << move.what;
            EXPECT_FALSE(x.PointerShown()) << move.what;
        }
        x.Close(window);
        EXPECT_EQ(game.Wait(), 0) << game.Stderr();
        if (!gameOver)
            return;
    }
    FAIL() << "every game ended before the walk along the row was over";
}

// After a game over the title screen comes up under the pointer the field hid, and the count
// decides what the player sees: hidden until the next move over the title screen. A store that
// fails at the game over brings its error box, over which the pointer shows whatever the count;
// the clicks made meanwhile start nothing, and once the box is answered the count decides
// again.
enum class Act {
    OntoTheBox,
    ClickBesideTheBox,
    AnswerTheBox,
    StayOverTheTitle,  // long enough for the prompt to blink twice
    MoveOverTheTitle,
};

struct Step {
    Act act;
    bool pointerShown;
    const char* what;
};

struct GameOverCase {
    const char* name;
    bool storeRefused;
    std::vector<Step> steps;
};

void PrintTo(const GameOverCase& c, std::ostream* os)
{
    *os << c.name;
}

class PointerAfterAGameOver : public testing::TestWithParam<GameOverCase> {};

TEST_P(PointerAfterAGameOver, ShowsAsTheCountSaysAndOverEveryBox)
{
    const GameOverCase& c = GetParam();
    XSession x(true);
    ASSERT_TRUE(x.Ok());
    TempDir dir;
    WriteBytes(dir.File("Best.dat"), {5, 0, 0, 0});
    if (c.storeRefused && !SetImmutable(dir.File("Best.dat"), true))
        GTEST_SKIP() << "needs root and a file system that takes the immutable flag";
    // Writable for the start's read (which asks for write access too), immutable from the title on.
    SetImmutable(dir.File("Best.dat"), false);
    Program game(x, CopyZimbrot(dir), dir.Path(), {{"SDL_AUDIODRIVER", "dummy"}});
    unsigned long window = x.WaitForWindow("Zimbrot");
    ASSERT_NE(window, 0u) << game.Stderr();
    ASSERT_TRUE(WaitFor([&] { return TitleShown(x, window); }));
    if (c.storeRefused) {
        ASSERT_TRUE(SetImmutable(dir.File("Best.dat"), true));
    }
    ASSERT_TRUE(StartAGame(x, window)) << game.Stderr();

    // The pointer parked in the field's corner, out of the ball's way: hidden, and the game lost.
    int px = 2, py = 3;
    x.MovePointer(window, px, py);
    ASSERT_TRUE(WaitFor([&] { return !x.PointerShown(); })) << "shown over the field";
    const auto boxes = [&] {
        std::vector<unsigned long> shown = x.ShownWindows("Zimbrot");
        std::erase(shown, window);
        return shown;
    };
    ASSERT_TRUE(WaitFor([&] { return TitleShown(x, window); }, 60s)) << "no game over; " << game.Stderr();
    unsigned long box = 0;
    if (c.storeRefused) {
        ASSERT_TRUE(WaitFor([&] { return boxes().size() == 1; })) << "no error box; " << game.Stderr();
        box = boxes().front();
    }

    for (const Step& step : c.steps) {
        SCOPED_TRACE(step.what);
        switch (step.act) {
        case Act::OntoTheBox: {
            int bx = 0, by = 0, bw = 0, bh = 0;
            ASSERT_TRUE(x.Geometry(box, bx, by, bw, bh));
            x.MovePointer(box, bw / 2, bh / 4);
            // The box's loop also draws the main window: once it has, it has seen the move.
            ASSERT_TRUE(x.WaitUntilHandled(window));
            break;
        }
        case Act::ClickBesideTheBox: {
            // A point of the title screen that the box and its frame leave uncovered.
            XSession::Rect frame;
            int wx = 0, wy = 0, ww = 0, wh = 0;
            ASSERT_TRUE(x.FrameOf(box, frame) && x.Geometry(window, wx, wy, ww, wh));
            bool found = false;
            for (auto [cx, cy] : {std::pair{100, 4}, std::pair{100, 244}, std::pair{4, 124}, std::pair{196, 124}}) {
                const int sx = wx + cx, sy = wy + cy;
                if (sx < frame.left || sx >= frame.right || sy < frame.top || sy >= frame.bottom) {
                    px = cx;
                    py = cy;
                    found = true;
                    break;
                }
            }
            ASSERT_TRUE(found) << "the box covers the whole window";
            for (int i = 0; i < 3; ++i)
                x.Xdotool("mousemove --window " + std::to_string(window) + " " + std::to_string(px) + " " +
                          std::to_string(py) + " click 1");
            ASSERT_TRUE(x.WaitUntilHandled(window));
            break;
        }
        case Act::AnswerTheBox:
            x.Xdotool("key --window " + std::to_string(box) + " Return");
            ASSERT_TRUE(WaitFor([&] { return boxes().empty(); })) << "the box did not go";
            ASSERT_TRUE(x.WaitUntilHandled(window));
            break;
        case Act::StayOverTheTitle:
            EXPECT_TRUE(WaitFor([&] { return PromptShown(x, window); }));
            EXPECT_TRUE(WaitFor([&] { return !PromptShown(x, window); }));
            EXPECT_TRUE(WaitFor([&] { return PromptShown(x, window); }));
            EXPECT_TRUE(TitleShown(x, window)) << "a game started";
            break;
        case Act::MoveOverTheTitle:
            x.MovePointer(window, ++px, py);
            ASSERT_TRUE(x.WaitUntilHandled(window));
            break;
        }
        EXPECT_TRUE(WaitFor([&] { return x.PointerShown() == step.pointerShown; }))
            << (step.pointerShown ? "hidden" : "shown");
    }
    EXPECT_TRUE(TitleShown(x, window)) << "a game started";
    x.Close(window);
    EXPECT_EQ(game.Wait(), 0) << game.Stderr();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PointerAfterAGameOver,
    testing::Values(GameOverCase{"GameOver",
                                 false,
                                 {
                                     {Act::StayOverTheTitle, false, "the title screen comes up under it"},
                                     {Act::MoveOverTheTitle, true, "the next move over the title screen"},
                                 }},
                    GameOverCase{"FailedStore",
                                 true,
                                 {
                                     {Act::OntoTheBox, true, "onto the error box"},
                                     {Act::ClickBesideTheBox, true, "clicks on the title screen beside the box"},
                                     {Act::AnswerTheBox, false, "the box answered, the pointer still"},
                                     {Act::StayOverTheTitle, false, "the clicks started nothing"},
                                     {Act::MoveOverTheTitle, true, "the next move over the title screen"},
                                 }}),
    [](const testing::TestParamInfo<GameOverCase>& info) { return std::string(info.param.name); });

}  // namespace
