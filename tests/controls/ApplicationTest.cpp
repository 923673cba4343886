// The application object: the error box's text and the fatal error box's two lines.

#include "platform/controls/Application.h"
#include "platform/controls/Form.h"
#include "platform/headless/HeadlessWindowSystem.h"
#include "platform/services/Cursor.h"

#include <gtest/gtest.h>

namespace {

// A test-only exception type, so that FatalText's first line can be checked for the class name
// "ETestError".
ZIM_DECLARE_EXCEPTION(ETestError, Exception);

TEST(ErrorBoxText, AppendsAPeriodUnlessTheMessageEndsInASmallSingleByteCharacter)
{
    // The cases pin the boundary: a message ending in 0x2D keeps its text, one ending in 0x2F
    // gains a period. Half-width katakana gain one too, although they are single-byte.
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"ﾌｧｲﾙが見つかりません", "ﾌｧｲﾙが見つかりません."},  // ends in a double-byte character
        {"No timer available", "No timer available."},      // ends in a letter
        {"I/O ｴﾗｰ (32)", "I/O ｴﾗｰ (32)"},                   // ends in ")"
        {"done.", "done."},                                 // ends in "."
        {"trailing ", "trailing "},                         // ends in a space
        {"ends in -", "ends in -"},                         // 0x2D
        {"ends in /", "ends in /."},                        // 0x2F is past the limit
        {"ﾃﾞｨｽｸ", "ﾃﾞｨｽｸ."},                                // half-width katakana are letters here
        {"", ""},                                           // an empty message shows an empty box
    };
    for (const auto& c : cases)
        EXPECT_EQ(TApplication::ErrorBoxText(c.message), c.shown) << c.message;
}

TEST(FatalText, NamesTheClassModuleAndPlaceThenTheMessage)
{
    ETestError error("No timer available");
    // The folder is stripped, so the module name is "zimbrot".
    std::string text = TApplication::FatalText(error, "/usr/games/zimbrot");
    auto newline = text.find('\n');
    ASSERT_NE(newline, std::string::npos);
    std::string first = text.substr(0, newline);
    // rfind with a start of 0 is a starts-with test for the class, module and opening words.
    EXPECT_EQ(first.rfind("ETestErrorがﾓｼﾞｭｰﾙ zimbrot の ", 0), 0u) << first;
    // Eight hexadecimal digits, then the closing words.
    std::string place = first.substr(std::string("ETestErrorがﾓｼﾞｭｰﾙ zimbrot の ").size(), 8);
    // Only uppercase hexadecimal digits pass.
    EXPECT_EQ(place.find_first_not_of("0123456789ABCDEF"), std::string::npos) << place;
    EXPECT_EQ(first.substr(first.size() - std::string(" で発生しました。").size()), " で発生しました。");
    // The second line goes through the same period rule, so "No timer available" gains one.
    EXPECT_EQ(text.substr(newline + 1), "No timer available.");
    EXPECT_STREQ(TApplication::FatalCaption(), "ｱﾌﾟﾘｹｰｼｮﾝ ｴﾗｰ");

    // A message that already ends in "." does not get a second one.
    EXPECT_EQ(TApplication::FatalText(ETestError("ends."), "z")
                  .substr(TApplication::FatalText(ETestError("ends."), "z").find('\n') + 1),
              "ends.");
    // An empty message leaves an empty second line, so the text ends with the newline itself.
    EXPECT_EQ(TApplication::FatalText(ETestError(""), "z").back(), '\n');
}

TEST(FatalText, NamesTheModuleWithoutItsFolderWhicheverTheSeparator)
{
    const struct {
        const char* exeName;
        const char* module;
    } cases[] = {
        {"C:\\Games\\Zimbrot\\zimbrot.exe", "zimbrot.exe"},
        {"\\\\server\\share\\zimbrot.exe", "zimbrot.exe"},
        {"/usr/games/zimbrot", "zimbrot"},
        {"zimbrot.exe", "zimbrot.exe"},
    };
    // Backslash, UNC, slash and bare-name paths must all yield the same module.
    for (const auto& c : cases) {
        std::string text = TApplication::FatalText(ETestError("No timer available"), c.exeName);
        EXPECT_EQ(text.rfind(std::string("ETestErrorがﾓｼﾞｭｰﾙ ") + c.module + " の ", 0), 0u)
            << c.exeName << ": " << text;
    }
}

TEST(HandleException, ShowsTheErrorBoxOwnedByTheApplicationAndCancelsTheCapture)
{
    // The headless system records message boxes instead of showing them. It is installed before
    // the application exists and removed only after the inner scope has destroyed it.
    HeadlessWindowSystem windows;
    SetWindowSystem(&windows);
    {
        TApplication application(nullptr);
        Application = &application;
        application.SetTitle("Zimbrot");
        TForm* form = nullptr;
        application.CreateForm(form);
        form->SetClientSize(10, 10);
        // Capture is set first, so the test can see that HandleException releases it.
        SetCaptureControl(form);
        // Code 2's message ends in a double-byte character, so the box text gains a period.
        application.HandleException(EInOutError(2));
        ASSERT_EQ(windows.Boxes().size(), 1u);
        EXPECT_EQ(windows.Boxes()[0].text, "ﾌｧｲﾙが見つかりません.");
        EXPECT_EQ(windows.Boxes()[0].caption, "Zimbrot");
        EXPECT_EQ(windows.Boxes()[0].type, MB_OK | MB_ICONSTOP);
        EXPECT_TRUE(windows.Boxes()[0].owned);
        EXPECT_EQ(CaptureControl(), nullptr);
        // Showing the box leaves the main form as it was.
        EXPECT_EQ(application.MainForm(), form);
    }
    Application = nullptr;
    SetWindowSystem(nullptr);
}

// What the backend was last told: whether it draws the pointer.
bool pointerDrawn = true;

// Over either box the pointer is drawn, whatever the count the field and the title screen left;
// once the box is answered the count decides again, itself untouched.
TEST(Boxes, ShowThePointerOverThemAndLeaveTheCountAlone)
{
    const struct {
        int count;
        bool fatal;
    } cases[] = {{-3, false}, {-1, false}, {0, false}, {2, false}, {-1, true}, {0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE("count " + std::to_string(c.count) + (c.fatal ? ", the fatal box" : ", the error box"));
        HeadlessWindowSystem windows;
        SetWindowSystem(&windows);
        // The display count is global, so each case starts from zero.
        ResetCursorDisplayCount();
        pointerDrawn = true;
        SetCursorVisibilityHook([](bool visible) { pointerDrawn = visible; });
        // Drive the count to the case's value; the pointer is drawn only while the count is at
        // least zero.
        while (CursorDisplayCount() < c.count)
            ShowCursor(true);
        while (CursorDisplayCount() > c.count)
            ShowCursor(false);
        ASSERT_EQ(pointerDrawn, c.count >= 0);
        std::vector<bool> drawnWhileUp;
        // Runs while a box is up; exactly one entry means exactly one box was shown and the
        // pointer was drawn over it.
        windows.SetWhileBoxUp([&] { drawnWhileUp.push_back(pointerDrawn); });
        {
            TApplication application(nullptr);
            Application = &application;
            if (c.fatal)
                application.ShowFatal(ETestError("No timer available"), "zimbrot");
            else
                application.HandleException(EInOutError(5));
            Application = nullptr;
        }
        EXPECT_EQ(drawnWhileUp, std::vector<bool>{true});
        // The box must restore the count exactly, even from a negative one.
        EXPECT_EQ(CursorDisplayCount(), c.count);
        EXPECT_EQ(pointerDrawn, c.count >= 0);
        // And the count goes on as before: one move over the title screen, one over the field.
        ShowCursor(true);
        // For example, a count of -1 becomes 0 and the pointer is drawn.
        EXPECT_EQ(pointerDrawn, c.count + 1 >= 0);
        // Undo the global hook, count and window system, so that later cases and tests start
        // clean.
        SetCursorVisibilityHook(nullptr);
        ResetCursorDisplayCount();
        SetWindowSystem(nullptr);
    }
}

TEST(EInOutError, MessagesFollowTheCode)
{
    const struct {
        int code;
        const char* message;
    } cases[] = {
        {2, "ﾌｧｲﾙが見つかりません"},
        {3, "不正なﾌｧｲﾙ名です"},
        {4, "ｵｰﾌﾟﾝしたﾌｧｲﾙが多すぎます"},
        {5, "ﾌｧｲﾙへのｱｸｾｽが拒否されました"},
        {100, "ﾌｧｲﾙの末尾以降を読み込みました"},
        {101, "ﾃﾞｨｽｸがいっぱいです"},
        {32, "I/O ｴﾗｰ (32)"},
    };
    for (const auto& c : cases) {
        // Code 32 has no message of its own and falls back to the generic text with the code in
        // parentheses.
        EInOutError error(c.code);
        EXPECT_EQ(error.Message(), c.message);
        EXPECT_EQ(error.ErrorCode(), c.code);
        EXPECT_STREQ(error.ClassName(), "EInOutError");
    }
}

}  // namespace
