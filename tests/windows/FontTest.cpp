// The requested faces are drawn in installed ones (the fallback chain where the design's own
// faces are missing), and the heading keeps inside the window.

#include "platform/win32/Win32Api.h"
#include "platform/win32/Win32WindowSystem.h"

#include <gtest/gtest.h>

namespace {

TEST(Win32Fonts, EveryRequestedFaceIsDrawnInAnInstalledFace)
{
    for (const char* face : {"ＭＳ Ｐゴシック", "ＤＦ特太ゴシック体", "ＤＦ平成ゴシック体W5"}) {
        SCOPED_TRACE(face);
        EXPECT_FALSE(win32::ResolveFace(face).empty());
    }
}

TEST(Win32Fonts, TheHeadingStaysInsideTheWindowAndJapaneseHasItsGlyphs)
{
    Win32WindowSystem windows;
    const TFont heading{"ＤＦ特太ゴシック体", -48, true, 0xFFFFFF, SHIFTJIS_CHARSET};
    // The heading starts at 16 in a client area 201 wide.
    EXPECT_LE(16 + windows.MeasureText(heading, "Zimbrot").cx, 201) << "drawn in " << win32::ResolveFace(heading.Name);
    const TFont count{"ＭＳ Ｐゴシック", -12, true, 0, SHIFTJIS_CHARSET};
    EXPECT_EQ(windows.MeasureText(count, "0").cy, 12);
    EXPECT_GT(windows.MeasureText(count, "100").cx, windows.MeasureText(count, "10").cx);
    // The ball's glyph is in the face: wider than a missing-glyph box.
    const TFont ball{"ＭＳ Ｐゴシック", -12, false, 0xFFFFFF, SHIFTJIS_CHARSET};
    EXPECT_GE(windows.MeasureText(ball, "●").cx, 10);
}

}  // namespace
