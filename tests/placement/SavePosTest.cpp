// The placement saver on the headless window system, with its INI file in a temporary folder.
#include "platform/services/Profile.h"
#include "tests/placement/PlacementFixture.h"

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class SavePosTest : public PlacementTest {
protected:
    std::unique_ptr<TestForm> MakeForm(const FormLayout& layout = {})
    {
        return std::make_unique<TestForm>(nullptr, layout);
    }
    // The default key is the one the default layout's form saves under, as the first test's
    // expected file shows.
    std::string Value(const std::string& key = "Form1.Bounds")
    {
        return GetPrivateProfileString("Bounds", key, "<none>", Ini());
    }
};

// A first start with no INI file keeps the designed rectangle, and the save happens only when the
// form is destroyed. The written value follows FormatPlacementValue's order: state 0, minimised
// position -1,-1, maximised position -1,-1, then the normal rectangle 368,229,575,502.
TEST_F(SavePosTest, FirstStartKeepsTheDesignedPlaceAndTheEndWritesIt)
{
    auto form = MakeForm();
    EXPECT_TRUE(form->HandleAllocated()) << "the end of loading made the window";
    // Once the handle exists, the window procedure is the saver's hook, so later window messages
    // reach the saver.
    EXPECT_EQ(GetWindowProc(form->Handle()), form->saver->HookProc());
    EXPECT_FALSE(HostOf(*form).Visible());
    EXPECT_EQ(PlacementOf(*form).rcNormalPosition, (RECT{368, 229, 575, 502}));
    // Checked before the form is shown or destroyed, so it proves that loading alone never creates
    // the file.
    EXPECT_FALSE(std::filesystem::exists(Ini())) << "reading writes nothing";

    form->Show();
    // Destroying the form is what triggers the write; Show comes first so that a shown window is
    // saved.
    form.reset();
    EXPECT_EQ(ReadFile(Ini()), ProfileText("[Bounds]\nForm1.Bounds=0,-1,-1,-1,-1,368,229,575,502\n"));
}

// One load scenario: the stored text, the layout's resumeIconic flag, and the window state and
// placement expected once loading has finished.
struct LoadCase {
    const char* name;
    const char* value;  // nullptr: no file
    // Decides whether a saved state of 1 comes back minimised: the two minimised cases differ only
    // here and expect wsNormal and wsMinimized.
    bool resumeIconic;
    TWindowState state;
    RECT normal;
    POINT minPosition;
    POINT maxPosition;
};

TEST_F(SavePosTest, LoadAppliesTheSavedValueWithTheWindowHidden)
{
    const RECT designed{368, 229, 575, 502};
    const POINT none{-1, -1};
    // A value that does not split into exactly nine items is ignored as a whole, as in "three
    // items" and "ten items". A single bad item is skipped on its own: "left" keeps the designed
    // left 368 while 50,307,325 and state 2 still apply. "$64" reads as hexadecimal 100, and a
    // state of 7, -1 or "max" falls back to wsNormal while the rectangle is still used.
    const LoadCase cases[] = {
        {"no file", nullptr, false, wsNormal, designed, none, none},
        {"empty value", "", false, wsNormal, designed, none, none},
        {"normal", "0,1,2,3,4,100,50,307,325", false, wsNormal, {100, 50, 307, 325}, {1, 2}, {3, 4}},
        {"maximised", "2,-1,-1,-8,-8,100,50,307,325", false, wsMaximized, {100, 50, 307, 325}, none, {-8, -8}},
        {"minimised, not resumed",
         "1,-32000,-32000,-1,-1,100,50,307,325",
         false,
         wsNormal,
         {100, 50, 307, 325},
         {-32000, -32000},
         none},
        {"minimised, resumed",
         "1,-32000,-32000,-1,-1,100,50,307,325",
         true,
         wsMinimized,
         {100, 50, 307, 325},
         {-32000, -32000},
         none},
        {"three items", "0,100,50", false, wsNormal, designed, none, none},
        {"ten items", "0,-1,-1,-1,-1,100,50,307,325,9", false, wsNormal, designed, none, none},
        {"sixth item not a number",
         "2,-1,-1,-1,-1,left,50,307,325",
         false,
         wsMaximized,
         {368, 50, 307, 325},
         none,
         none},
        {"blanks around commas",
         " 0 , -1,-1 ,-1, -1 , 100 ,50 , 307,325 ",
         false,
         wsNormal,
         {100, 50, 307, 325},
         none,
         none},
        {"blanks only", "0 -1 -1 -1 -1 100 50 307 325", false, wsNormal, {100, 50, 307, 325}, none, none},
        {"negative coordinates",
         "0,-5,-6,-7,-8,-100,-20,107,253",
         false,
         wsNormal,
         {-100, -20, 107, 253},
         {-5, -6},
         {-7, -8}},
        {"hexadecimal", "$2,-1,-1,-1,-1,$64,50,307,325", false, wsMaximized, {100, 50, 307, 325}, none, none},
        {"state not a number", "max,-1,-1,-1,-1,100,50,307,325", false, wsNormal, {100, 50, 307, 325}, none, none},
        {"state out of range", "7,-1,-1,-1,-1,100,50,307,325", false, wsNormal, {100, 50, 307, 325}, none, none},
        {"negative state", "-1,-1,-1,-1,-1,100,50,307,325", false, wsNormal, {100, 50, 307, 325}, none, none},
        {"quoted items", "\"0\",-1,-1,-1,-1,\"100\",50,307,325", false, wsNormal, {100, 50, 307, 325}, none, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the file so the "no file" case, and each case after it, never sees a file left
        // by an earlier case.
        std::filesystem::remove(Ini());
        if (c.value != nullptr)
            WriteFile(Ini(), std::string("[Bounds]\nForm1.Bounds=") + c.value + "\n");
        FormLayout layout;
        layout.resumeIconic = c.resumeIconic;
        auto form = MakeForm(layout);
        EXPECT_FALSE(HostOf(*form).Visible());
        EXPECT_EQ(form->WindowState(), c.state);
        WINDOWPLACEMENT p = PlacementOf(*form);
        EXPECT_EQ(p.rcNormalPosition, c.normal);
        EXPECT_EQ(p.ptMinPosition, c.minPosition);
        EXPECT_EQ(p.ptMaxPosition, c.maxPosition);
        form->saver->SetSaveBounds(false);  // leave the file as the case wrote it
    }
}

// These cases decide whether the saved rectangle is visible enough on the configured work areas.
// When it is not, the form goes back to the designed corner 368,229. In the title-bar case the
// saved size 203 by 269 is kept, giving 571,498, and in the overflow case the saved width of 47
// gives 415. When the designed place is off every area too, the area's corner 2000,0 is used.
TEST_F(SavePosTest, APlaceOnNoDisplayFallsBackToTheDesignedOne)
{
    const struct {
        const char* name;
        std::vector<RECT> areas;
        const char* value;
        RECT normal;
    } cases[] = {
        {"right of the screen", {{0, 0, 1024, 768}}, "0,-1,-1,-1,-1,3000,100,3207,373", {368, 229, 575, 502}},
        {"above the screen", {{0, 0, 1024, 768}}, "0,-1,-1,-1,-1,100,-400,307,-127", {368, 229, 575, 502}},
        {"touching the edge only", {{0, 0, 1024, 768}}, "0,-1,-1,-1,-1,-207,0,0,273", {368, 229, 575, 502}},
        {"one pixel on screen", {{0, 0, 1024, 768}}, "0,-1,-1,-1,-1,-206,0,1,273", {368, 229, 575, 502}},
        {"the title bar above the screen", {{0, 0, 1024, 768}}, "0,-1,-1,-1,-1,-150,-100,53,169", {368, 229, 571, 498}},
        {"only the top border on screen", {{0, 0, 1024, 768}}, "0,-1,-1,-1,-1,100,766,307,1039", {368, 229, 575, 502}},
        {"a narrow strip of the title bar", {{0, 0, 1024, 768}}, "0,-1,-1,-1,-1,-190,100,17,373", {368, 229, 575, 502}},
        {"the title bar on screen, the body mostly off",
         {{0, 0, 1024, 768}},
         "0,-1,-1,-1,-1,-180,700,27,973",
         {-180, 700, 27, 973}},
        {"the title bar's last row on screen",
         {{0, 0, 1024, 768}},
         "0,-1,-1,-1,-1,100,-21,307,252",
         {100, -21, 307, 252}},
        {"on a second display",
         {{0, 0, 1024, 768}, {1024, 0, 2048, 768}},
         "0,-1,-1,-1,-1,1500,100,1707,373",
         {1500, 100, 1707, 373}},
        {"that display since removed", {{0, 0, 1024, 768}}, "0,-1,-1,-1,-1,1500,100,1707,373", {368, 229, 575, 502}},
        {"an empty rectangle on screen", {{0, 0, 1024, 768}}, "0,-1,-1,-1,-1,100,100,100,100", {100, 100, 100, 100}},
        {"an empty rectangle off screen", {{0, 0, 1024, 768}}, "0,-1,-1,-1,-1,-300,100,-300,100", {368, 229, 575, 502}},
        {"far beyond the 32-bit range",
         {{0, 0, 1024, 768}},
         "0,-1,-1,-1,-1,2147483600,0,2147483647,273",
         {368, 229, 415, 502}},
        {"designed place off screen too",
         {{2000, 0, 2800, 600}},
         "0,-1,-1,-1,-1,-900,100,-693,373",
         {2000, 0, 2207, 273}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set for each case, so the second display exists only in the case that lists it; the next
        // case then acts as that display having been removed.
        windows_.SetWorkAreas(c.areas);
        WriteFile(Ini(), std::string("[Bounds]\nForm1.Bounds=") + c.value + "\n");
        auto form = MakeForm();
        EXPECT_EQ(PlacementOf(*form).rcNormalPosition, c.normal);
        form->saver->SetSaveBounds(false);
    }
}

// The first saved item records the state the window was shown in: 0 for normal, 2 for maximised
// and 1 for minimised. The normal rectangle stays the designed one in each case.
TEST_F(SavePosTest, SaveWritesTheStateTheWindowIsIn)
{
    const struct {
        const char* name;
        TWindowState shownAs;
        const char* value;
    } cases[] = {
        {"normal", wsNormal, "0,-1,-1,-1,-1,368,229,575,502"},
        {"maximised", wsMaximized, "2,-1,-1,-1,-1,368,229,575,502"},
        {"minimised", wsMinimized, "1,-1,-1,-1,-1,368,229,575,502"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto form = MakeForm();
        form->SetWindowState(c.shownAs);
        form->Show();
        // Straight to the window's end: the headless window forgets "minimised" once hidden.
        form->DestroyHandle();
        EXPECT_EQ(Value(), c.value);
    }
}

// The form is created through TApplication, so it becomes the main form. Minimising it makes the
// application's own window iconic, and the saved state is still 1.
TEST_F(SavePosTest, AMinimisedApplicationSavesStateOneForItsMainForm)
{
    TApplication application(nullptr);
    Application = &application;
    TestForm* form = nullptr;
    application.CreateForm(form);
    ASSERT_EQ(application.MainForm(), form);
    form->SetWindowState(wsMinimized);
    form->Show();
    ASSERT_TRUE(IsIconic(application.Handle()));
    form->DestroyHandle();
    EXPECT_EQ(Value(), "1,-1,-1,-1,-1,368,229,575,502");
    // No message box may appear on this path.
    EXPECT_TRUE(windows_.Boxes().empty());
}

// The first pass writes state 2 together with the normal rectangle read from the file. The second
// pass reloads as maximised, and restoring then shows the saved normal rectangle, not the
// maximised bounds.
TEST_F(SavePosTest, AMaximisedFormComesBackMaximisedAndRestoresToItsNormalPlace)
{
    WriteFile(Ini(), "[Bounds]\nForm1.Bounds=0,-1,-1,-1,-1,100,50,307,325\n");
    auto form = MakeForm();
    form->SetWindowState(wsMaximized);
    form->Show();
    form.reset();
    EXPECT_EQ(Value(), "2,-1,-1,-1,-1,100,50,307,325");

    // A new form reads the value the destroyed form wrote.
    form = MakeForm();
    EXPECT_EQ(form->WindowState(), wsMaximized);
    form->Show();
    EXPECT_EQ(HostOf(*form).ShowState(), SW_SHOWMAXIMIZED);
    form->SetWindowState(wsNormal);
    EXPECT_EQ(HostOf(*form).ShowState(), SW_SHOWNORMAL);
    EXPECT_EQ(PlacementOf(*form).rcNormalPosition, (RECT{100, 50, 307, 325}));
}

// Calling LoadPos after loading has finished applies the saved rectangle but does not hide a
// window that is already shown.
TEST_F(SavePosTest, LoadingLaterKeepsTheWindowsShowCommand)
{
    auto form = MakeForm();
    form->Show();
    WriteFile(Ini(), "[Bounds]\nForm1.Bounds=0,-1,-1,-1,-1,100,50,307,325\n");
    form->saver->LoadPos();  // no longer loading: the shown window stays shown
    EXPECT_TRUE(HostOf(*form).Visible());
    EXPECT_EQ(PlacementOf(*form).rcNormalPosition, (RECT{100, 50, 307, 325}));
}

// With saveBounds off, the hook is still installed, the stored 100,50 rectangle is not applied,
// and destruction leaves the file byte for byte as written, including its comment line.
TEST_F(SavePosTest, SaveBoundsFalseNeitherReadsNorWritesButHooks)
{
    WriteFile(Ini(), "; mine\n[Bounds]\nForm1.Bounds=0,-1,-1,-1,-1,100,50,307,325\n");
    FormLayout layout;
    layout.saveBounds = false;
    auto form = MakeForm(layout);
    EXPECT_EQ(GetWindowProc(form->Handle()), form->saver->HookProc());
    EXPECT_EQ(PlacementOf(*form).rcNormalPosition, (RECT{368, 229, 575, 502}));
    form->Show();
    form.reset();
    EXPECT_EQ(ReadFile(Ini()), "; mine\n[Bounds]\nForm1.Bounds=0,-1,-1,-1,-1,100,50,307,325\n");
}

// Each form reads and writes only its own key. The unrelated section and the comment line survive
// the writes. FormB keeps the designed size 207 by 273 at 10,20, so it saves 217,293.
TEST_F(SavePosTest, TwoFormsKeepTheirOwnKeysInOneFile)
{
    WriteFile(Ini(), "; kept\n[Other]\nx=1\n");
    FormLayout a, b;
    a.name = "FormA";
    b.name = "FormB";
    b.left = 10;
    b.top = 20;
    auto formA = MakeForm(a);
    auto formB = MakeForm(b);
    formA.reset();
    formB.reset();
    EXPECT_EQ(ReadFile(Ini()),
              ProfileText("; kept\n[Other]\nx=1\n[Bounds]\nFormA.Bounds=0,-1,-1,-1,-1,368,229,575,502\n"
                          "FormB.Bounds=0,-1,-1,-1,-1,10,20,217,293\n"));

    a.left = b.left = 500;  // the layouts moved; the saved places win
    // The forms are created in the opposite order to the first pass, so the test also shows that
    // keys are matched by name and not by order.
    formB = MakeForm(b);
    formA = MakeForm(a);
    EXPECT_EQ(PlacementOf(*formA).rcNormalPosition, (RECT{368, 229, 575, 502}));
    EXPECT_EQ(PlacementOf(*formB).rcNormalPosition, (RECT{10, 20, 217, 293}));
}

// The write fails where the folder is missing, and where the file may not be written though its
// folder would take a new one: the box names the file, which keeps its bytes.
TEST_F(SavePosTest, AFailedWriteIsReportedWithThePath)
{
    // Permission bits refuse nothing to root; Windows' read-only attribute refuses everyone.
    const bool root = IsRoot();
    // One case has a path whose folder does not exist. The other has an existing file made
    // read-only: by write bits for ordinary users, or by the immutable flag for root.
    const struct {
        const char* name;
        std::string file;
        bool lock;  // made read-only; false: no file
    } cases[] = {
        {"no folder", dir_.File("no-such-folder/zimbrot.ini"), false},
        {"read-only file", dir_.File("zimbrot.ini"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each saver made in this case writes to this path.
        TestSavePosIni::path = c.file;
        const std::string before = "[Bounds]\nForm1.Bounds=0,-1,-1,-1,-1,1,2,208,275\n";
        if (c.lock) {
            WriteFile(c.file, before);
            // Without the immutable flag, root could still write the file, so the case is skipped
            // when the flag cannot be set.
            if (root && !SetImmutable(c.file, true)) {
                std::printf("skipped: chattr is not available here\n");
                continue;
            }
            if (!root)
                fs::permissions(NativePath(c.file),
                                fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                                fs::perm_options::remove);
            // Wine keeps the read-only attribute as write bits, which refuse root nothing.
            if (std::ofstream(NativePath(c.file), std::ios::app)) {
                // The lock did not hold, so a write failure cannot be produced and the case is
                // skipped.
                std::printf("skipped: a read-only file can still be written here\n");
                continue;
            }
        }
        // Boxes shown by earlier cases are counted, so only the box this case produces is checked.
        const std::size_t boxes = windows_.Boxes().size();
        {
            TApplication application(nullptr);
            Application = &application;
            TestForm* form = nullptr;
            application.CreateForm(form);
            form->Show();
            // The form is deleted while Application still points at the local application, so the
            // save, and the box it may show, happens with an application present.
            delete form;
            Application = nullptr;
        }
        // The flag is cleared before the ASSERT below, because a failing ASSERT returns at once
        // and would otherwise leave the file immutable.
        if (c.lock && root)
            SetImmutable(c.file, false);
        ASSERT_EQ(windows_.Boxes().size(), boxes + 1);
        EXPECT_EQ(windows_.Boxes().back().text, c.file + " に書き込めません.");
        // A locked file keeps its earlier bytes, and a missing folder is not created by the failed
        // write.
        if (c.lock)
            EXPECT_EQ(ReadFile(c.file), before);
        else
            EXPECT_FALSE(std::filesystem::exists(dir_.File("no-such-folder")));
    }
}

// Here the saver's owner is a plain TComponent and not a form. Loading() puts the saver in its
// loading state first, and Loaded() then throws EInvalidCast.
TEST_F(SavePosTest, TheSaverMustBeOwnedByAForm)
{
    TComponent owner(nullptr);
    auto* saver = new TestSavePosIni(&owner);
    saver->Loading();
    try {
        saver->Loaded();
        FAIL() << "no error";
    } catch (const EInvalidCast& error) {
        EXPECT_EQ(error.Message(), "無効なｸﾗｽ型ｷｬｽﾄ");
    }
}

// Only a dot in the last path part counts as an extension. "zim.tar.gz" becomes "zim.tar.ini", a
// trailing dot yields "zimbrot.ini", and the dots in "zim.brot" or "a.b" folders are left alone.
TEST(PlacementFile, IsTheExecutablesPathWithTheExtensionIni)
{
    const struct {
        const char* exe;
        const char* ini;
    } cases[] = {
        {"/usr/games/zimbrot", "/usr/games/zimbrot.ini"},
        {"/opt/zimbrot/zimbrot.bin", "/opt/zimbrot/zimbrot.ini"},
        {"/opt/zim.brot/zimbrot", "/opt/zim.brot/zimbrot.ini"},
        {"/opt/a.b/zim.tar.gz", "/opt/a.b/zim.tar.ini"},
        {"/x/zimbrot.", "/x/zimbrot.ini"},
        {"zimbrot", "zimbrot.ini"},
#ifdef _WIN32
        // Either slash or a drive's colon ends a folder there.
        {"C:\\Zim.brot\\zimbrot", "C:\\Zim.brot\\zimbrot.ini"},
        {"C:\\Games\\zimbrot.exe", "C:\\Games\\zimbrot.ini"},
        {"C:zimbrot.exe", "C:zimbrot.ini"},
#endif
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlacementFileFor(c.exe), c.ini) << c.exe;

    // Without a path set, the saver's file follows the running program's own path.
    TComponent owner(nullptr);
    TKSavePosIni* saver = new TKSavePosIni(&owner);
    EXPECT_EQ(saver->FileName(), PlacementFileFor(ThisProgram()));
}

}  // namespace
