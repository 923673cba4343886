// Which parts of a window a new draw list repaints.

#include "platform/window/ChangedAreas.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const RECT kWindow{0, 0, 201, 248};

// Builds one frame of the playing field: the ball's 12-pixel box with its glyph, the paddle's
// one-pixel line, an optional digit in its own box, and the ground. The ball's and digit's items
// are bounded by their own box; the paddle and ground are bounded by the window.
DrawList Field(int ballLeft, int ballTop, int paddleLeft, bool digit = false)
{
    DrawList list;
    RECT ball{ballLeft, ballTop, ballLeft + 12, ballTop + 12};
    AddFill(list, ball, ball, clBlack);
    AddText(list, ball, ball, TFont{}, "●");
    AddFill(list, {paddleLeft, 192, paddleLeft + 42, 193}, kWindow, clWhite);
    if (digit) {
        RECT box{77, 56, 127, 152};
        AddFill(list, box, box, clBlack);
        AddText(list, box, box, TFont{}, "3");
    }
    // The ground reaches past the window on three sides and is the same in every frame, so it
    // never appears among the expected areas.
    AddFill(list, {-8, 208, 209, 257}, kWindow, clWhite);
    return list;
}

TEST(ChangedAreas, CoverWhatMovedAndNothingElse)
{
    struct Case {
        const char* name;
        DrawList before, after;
        std::vector<RECT> expected;
    };
    // For the ball step, the old box 96..108 by 104..116 and the new box 95..107 by 105..117 merge
    // into 95,104,108,117. Near the right edge, the merged span 195..208 is cut to the window's
    // 201.
    const std::vector<Case> cases = {
        {"nothing moved", Field(96, 104, 80), Field(96, 104, 80), {}},
        {"a ball step: its old and new boxes as one", Field(96, 104, 80), Field(95, 105, 80), {{95, 104, 108, 117}}},
        {"a paddle move: its old and new lines",
         Field(96, 104, 80),
         Field(96, 104, 150),
         {{80, 192, 122, 193}, {150, 192, 192, 193}}},
        {"a ball near the right edge: kept inside the window",
         Field(195, 104, 80),
         Field(196, 105, 80),
         {{195, 104, 201, 117}}},
        {"the digit shown: its box", Field(96, 104, 80), Field(96, 104, 80, true), {{77, 56, 127, 152}}},
        {"the digit hidden while the ball moved: both",
         Field(20, 20, 80, true),
         Field(21, 19, 80),
         {{77, 56, 127, 152}, {20, 19, 33, 32}}},
        {"boxes that meet become one", Field(96, 104, 80, true), Field(97, 103, 80), {{77, 56, 127, 152}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<RECT> areas = ChangedAreas(c.before, c.after, kWindow);
        // The count must match exactly, but the expected areas may come back in any order.
        ASSERT_EQ(areas.size(), c.expected.size());
        for (const RECT& r : c.expected)
            EXPECT_NE(std::find(areas.begin(), areas.end(), r), areas.end())
                << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
}

// Going from "9" to "10" repaints the whole box the text is clipped to, not just the glyphs that
// differ.
TEST(ChangedAreas, ATextThatChangesRepaintsItsWholeClip)
{
    DrawList before, after;
    RECT box{94, 216, 102, 228};
    AddText(before, box, box, TFont{}, "9");
    AddText(after, box, box, TFont{}, "10");
    std::vector<RECT> areas = ChangedAreas(before, after, kWindow);
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_TRUE(areas[0] == box);
}

}  // namespace
