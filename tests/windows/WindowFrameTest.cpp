// The main window's frame on Windows: a caption with the system menu and the close box only. The
// application's own window, never seen, carries the task-bar button, owns the main window and
// the boxes, and is what minimises; closed while minimised, the game still saves state 1.

#include "platform/services/Profile.h"
#include "platform/win32/Win32WindowSystem.h"
#include "tests/placement/PlacementFixture.h"
#include "tests/windows/FrameProbe.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

// Fixture that installs the Win32 window system, builds the application with its main form, shows
// the form and waits until it is visible. main_ is the shown window and app_ is its owner.
class WindowFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetWindowSystem(&windows_);
        // Set before the form is created, so that this test's placement file is the one read and
        // written.
        TestSavePosIni::path = dir_.File("zimbrot.ini");
        application_ = std::make_unique<TApplication>(nullptr);
        Application = application_.get();
        application_->SetTitle("Zimbrot");
        application_->CreateForm(form_);
        ASSERT_EQ(application_->MainForm(), form_);
        form_->Show();
        main_ = probe::MainWindow();
        ASSERT_NE(main_, nullptr);
        // The frame is read only after the window reports visible, within PumpUntil's default 20
        // seconds.
        ASSERT_TRUE(probe::PumpUntil([&] { return probe::FrameOf(main_).visible; }));
        // May be nullptr; the tests that need the owner assert on it first.
        app_ = probe::Owner(main_);
    }
    void TearDown() override
    {
        // The application is destroyed before the global pointer and the window system it uses are
        // cleared.
        application_.reset();
        Application = nullptr;
        SetWindowSystem(nullptr);
    }
    std::string Saved() const
    {
        return GetPrivateProfileString("Bounds", "Form1.Bounds", "<none>", TestSavePosIni::path);
    }

    Win32WindowSystem windows_;
    TempDir dir_;
    std::unique_ptr<TApplication> application_;
    TestForm* form_ = nullptr;
    probe::Window main_ = nullptr;
    probe::Window app_ = nullptr;
};

TEST_F(WindowFrame, HasTheSystemMenuAndTheCloseBoxOnly)
{
    const probe::Frame frame = probe::FrameOf(main_);
    EXPECT_TRUE(frame.caption);
    EXPECT_TRUE(frame.systemMenu);
    EXPECT_FALSE(frame.minimizeBox);
    EXPECT_FALSE(frame.maximizeBox);
    EXPECT_FALSE(frame.sizable);
    EXPECT_FALSE(frame.appWindow) << "a second task-bar button";

    const struct {
        unsigned command;
        const char* name;
        bool offered;
    } entries[] = {{probe::kMinimize, "Minimize", false}, {probe::kMaximize, "Maximize", false},
                   {probe::kSize, "Size", false},         {probe::kRestore, "Restore", false},
                   {probe::kMove, "Move", true},          {probe::kClose, "Close", true}};
    // Only Enabled counts as offered, so an entry that must not be offered passes whether it is
    // Absent or Greyed.
    for (const auto& e : entries)
        EXPECT_EQ(probe::SystemMenuEntry(main_, e.command) == probe::Entry::Enabled, e.offered) << e.name;
}

TEST_F(WindowFrame, TheApplicationsWindowIsUnseenAndCarriesTheTaskBarButton)
{
    ASSERT_NE(app_, nullptr) << "the main window has an owner";
    const probe::Frame frame = probe::FrameOf(app_);
    // Windows gives a button to a shown window that no other owns, unless it is a tool window.
    EXPECT_TRUE(frame.visible);
    EXPECT_EQ(probe::Owner(app_), nullptr);
    EXPECT_FALSE(frame.toolWindow);
    // Visible yet of zero size: it gets a task-bar button but shows nothing on screen.
    EXPECT_EQ(frame.width, 0);
    EXPECT_EQ(frame.height, 0);
    // Without it the task bar does not minimise the window.
    EXPECT_TRUE(frame.minimizeBox);
}

TEST_F(WindowFrame, TheTaskBarButtonMinimisesAndRestoresTheGame)
{
    ASSERT_NE(app_, nullptr) << "the main window has an owner";
    probe::PostSystemCommand(app_, probe::kMinimize);
    // Minimising the owner also hides the main window it owns, so both are waited for together.
    EXPECT_TRUE(probe::PumpUntil([&] { return probe::FrameOf(app_).iconic && !probe::FrameOf(main_).visible; }));
    EXPECT_TRUE(IsIconic(application_->Handle())) << "what the placement saver asks";

    probe::PostSystemCommand(app_, probe::kRestore);
    EXPECT_TRUE(probe::PumpUntil([&] { return !probe::FrameOf(app_).iconic && probe::FrameOf(main_).visible; }));
    EXPECT_FALSE(IsIconic(application_->Handle()));
}

TEST_F(WindowFrame, ClosedFromTheTaskBarMenuWhileMinimisedSavesStateOne)
{
    ASSERT_NE(app_, nullptr) << "the main window has an owner";
    probe::PostSystemCommand(app_, probe::kMinimize);
    ASSERT_TRUE(probe::PumpUntil([&] { return probe::FrameOf(app_).iconic; }));
    probe::PostSystemCommand(app_, probe::kClose);
    ASSERT_TRUE(probe::PumpUntil([&] { return application_->Terminated(); }));
    // The saved line is read only after the application is destroyed.
    application_.reset();
    // Comparing the first field together with its comma means a state such as "10," would not
    // match.
    EXPECT_EQ(Saved().substr(0, 2), "1,") << Saved();
}

TEST_F(WindowFrame, AnErrorBoxBelongsToTheApplicationsWindowAndKeepsTheMainWindowFromInput)
{
    ASSERT_NE(app_, nullptr) << "the main window has an owner";
    probe::Window owner = nullptr;
    bool mainEnabled = true;
    // This runs inside the box's modal loop, while ShowException is still blocked, so it sees the
    // main window as it is during the box.
    probe::AnswerNextBox([&](probe::Window box) {
        owner = probe::Owner(box);
        mainEnabled = probe::FrameOf(main_).enabled;
    });
    application_->ShowException(std::runtime_error("No timer available"));
    EXPECT_EQ(owner, app_);
    EXPECT_FALSE(mainEnabled);
    // By now the box has been answered and ShowException has returned.
    EXPECT_TRUE(probe::FrameOf(main_).enabled) << "enabled again after OK";
}

}  // namespace
