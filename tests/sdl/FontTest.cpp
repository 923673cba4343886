// The requested Windows faces resolve, through our own alias rules, to installed Japanese faces
// of a fitting weight, and text is measured with an em of N pixels.

#include "platform/sdl/SdlFonts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

namespace {

TEST(Fonts, RequestedFacesResolveToJapaneseFacesOfFittingWeight)
{
    const struct {
        const char* requested;
        bool bold;
        const char* family;    // the face chosen
        const char* fileHint;  // a part of its file name that tells the weight
        bool synthetic;
    } rows[] = {
        {"ＭＳ Ｐゴシック", false, "IPAPGothic", "ipagp", false},
        {"ＭＳ Ｐゴシック", true, "IPAPGothic", "ipagp", true},  // no bold of its own: emboldened
        {"ＤＦ特太ゴシック体", true, "IPAPGothic", "ipagp", true},
        {"ＤＦ平成ゴシック体W5", false, "M PLUS 1", "Medium", false},
        {"MS PGothic", false, "IPAPGothic", "ipagp", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.requested);
        std::string family;
        bool synthetic = false;
        std::string file = SdlFonts::Resolve(row.requested, row.bold, &family, &synthetic);
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(family, row.family);
        EXPECT_NE(file.find(row.fileHint), std::string::npos) << file;
        EXPECT_EQ(synthetic, row.synthetic);
    }
}

TEST(Fonts, AnEmOfNPixelsMakesTheTextNPixelsHighAndDigitsGrowTheWidth)
{
    SdlFonts fonts;
    const TFont count{"ＭＳ Ｐゴシック", -12, true, 0, SHIFTJIS_CHARSET};
    TSize one = fonts.Measure(count, "0");
    TSize two = fonts.Measure(count, "10");
    TSize three = fonts.Measure(count, "100");
    EXPECT_EQ(one.cy, 12);
    EXPECT_GT(one.cx, 3);
    EXPECT_GT(two.cx, one.cx);
    EXPECT_GT(three.cx, two.cx);
    const TFont digit{"ＤＦ特太ゴシック体", -96, true, 0xFFFFFF, SHIFTJIS_CHARSET};
    EXPECT_EQ(fonts.Measure(digit, "3").cy, 96) << "the digit's box stays one em tall";
    // The heading stays inside the window: it starts at 16 in a window 201 wide.
    const TFont heading{"ＤＦ特太ゴシック体", -48, true, 0xFFFFFF, SHIFTJIS_CHARSET};
    EXPECT_LE(16 + fonts.Measure(heading, "Zimbrot").cx, 201);
    // The ball's glyph is in the face: it has a width of its own, not a missing-glyph box's.
    const TFont ball{"ＭＳ Ｐゴシック", -12, false, 0xFFFFFF, SHIFTJIS_CHARSET};
    {
        std::lock_guard lock(fonts.Mutex());
        ASSERT_NE(fonts.Get(ball), nullptr);
    }
    EXPECT_EQ(fonts.Measure(ball, "●").cy, 12);
    EXPECT_GE(fonts.Measure(ball, "●").cx, 10);
}

std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Without a Japanese face each text is drawn in a face that has its glyphs, and stderr says once
// per requested face which package brings it.
TEST(Fonts, WithoutAJapaneseFaceTextIsDrawnInTheBestFaceAndTheMissingPackageIsNamed)
{
    const struct {
        const char* name;
        const char* dirs;
        const char* heading;  // how the face for "Zimbrot" is named, "none" for none
        bool boxDrawn;
    } rows[] = {
        {"only Latin faces", "<dir>/usr/share/fonts/truetype/dejavu</dir>", "DejaVu", true},
        {"no face at all", "", "none", false},
    };
    char pattern[] = "/tmp/zimbrot-fonts-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path dir = pattern;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::ofstream(dir / "fonts.conf") << "<?xml version=\"1.0\"?>\n<fontconfig>" << row.dirs << "<cachedir>"
                                          << (dir / "cache").string() << "</cachedir></fontconfig>\n";
        std::string command = "FONTCONFIG_FILE='" + (dir / "fonts.conf").string() + "' '" FONTS_ONCE "' >'" +
                              (dir / "out").string() + "' 2>'" + (dir / "err").string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        const std::string out = ReadAll(dir / "out");
        const std::string err = ReadAll(dir / "err");
        // "heading|DejaVu Sans|168": the face and the width of "Zimbrot" at an em of 48.
        std::size_t at = out.find("heading|");
        ASSERT_NE(at, std::string::npos) << out;
        std::istringstream heading(out.substr(at + 8));
        std::string family, width;
        std::getline(heading, family, '|');
        std::getline(heading, width);
        EXPECT_EQ(family.rfind(row.heading, 0), 0u) << family;
        EXPECT_NE(out.find(std::string("box|") + (row.boxDrawn ? "1" : "0")), std::string::npos) << out;
        if (row.boxDrawn) {
            EXPECT_GT(std::stoi(width), 100) << out;
            EXPECT_EQ(out.find("|none|"), std::string::npos) << "the count and the ball drawn too\n" << out;
            EXPECT_EQ(out.find("|0\n"), std::string::npos) << "with a width\n" << out;
        }
        // Once per requested face, with the package that brings it.
        EXPECT_EQ(Count(err, "\"ＤＦ特太ゴシック体\" (install the Debian package fonts-ipafont-gothic)"), 1u) << err;
        EXPECT_EQ(Count(err, "\"ＤＦ平成ゴシック体W5\" (install the Debian package fonts-mplus)"), 1u) << err;
        EXPECT_EQ(Count(err, "\"ＭＳ Ｐゴシック\" (install the Debian package fonts-ipafont-gothic)"), 1u) << err;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
