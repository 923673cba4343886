// The pointer over the real window, as the X server draws it: hidden over the field, and still
// hidden when it leaves the window and comes back onto a label of the score strip, which takes
// no moves.

#include "tests/support/XSession.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

bool TitleShown(XSession& x, unsigned long window)
{
    Image image = x.Capture(window);
    int white = 0;
    for (int px = 16; px < 192 && px < image.width; ++px)
        white += image.height > 40 && image.At(px, 40) == 0xFFFFFF;
    return white > 5;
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

}  // namespace
