// Where the placement file lives: beside the program while its folder can be written, otherwise in
// the user's configuration folder (an installed game in a system folder).
#include "tests/placement/PlacementFixture.h"
#include "tests/support/RunAs.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace {

// Sets or clears environment variables for one test and puts them back afterwards.
class ScopedEnv {
public:
    // Saves any earlier value before changing the variable; a null value unsets it, while an empty
    // string sets it to empty, which the cases use to tell an unset XDG_CONFIG_HOME from an empty
    // one.
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        value != nullptr ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    // A variable that was absent before the test is unset again rather than left empty.
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }
    // A copy would run a second destructor that restores the same variable.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Points at the caller's string, which must outlive this object.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(ChoosePlacementFile, FollowsTheFolderTheProgramCanWriteUnlessBuiltForTheUserFolder)
{
    TempDir dir;  // root's, 0755: writable by root, not by the user the body runs as
    const std::string exe = dir.File("zimbrot");
    constexpr auto kBeside = TPlacementHome::BesideWhenWritable;
    constexpr auto kUser = TPlacementHome::UserFolder;
    // A case with asOtherUser runs the check as another user, for whom the root-owned folder
    // cannot be written.
    const struct {
        const char* name;
        TPlacementHome where;
        bool asOtherUser;
        const char* xdgConfigHome;  // nullptr: unset
        const char* home;
        std::string expected;
    } cases[] = {
        {"writable folder: beside the program", kBeside, false, "/cfg", "/h", dir.File("zimbrot.ini")},
        {"read-only folder: XDG_CONFIG_HOME", kBeside, true, "/cfg", "/h", "/cfg/zimbrot/zimbrot.ini"},
        {"read-only folder: no XDG_CONFIG_HOME", kBeside, true, nullptr, "/h", "/h/.config/zimbrot/zimbrot.ini"},
        {"read-only folder: empty XDG_CONFIG_HOME", kBeside, true, "", "/h", "/h/.config/zimbrot/zimbrot.ini"},
        {"read-only folder: relative XDG_CONFIG_HOME", kBeside, true, "cfg", "/h", "/h/.config/zimbrot/zimbrot.ini"},
        // An installed build: its folder is writable to root, and still not used.
        {"installed, writable folder: XDG_CONFIG_HOME", kUser, false, "/cfg", "/h", "/cfg/zimbrot/zimbrot.ini"},
        {"installed, writable folder: no XDG_CONFIG_HOME", kUser, false, nullptr, "/h",
         "/h/.config/zimbrot/zimbrot.ini"},
        {"installed, read-only folder", kUser, true, nullptr, "/h", "/h/.config/zimbrot/zimbrot.ini"},
    };
    // The ScopedEnv pair lives in the loop body, so each case starts from the environment the
    // previous one put back.
    for (const auto& c : cases) {
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdgConfigHome);
        ScopedEnv home("HOME", c.home);
        if (!c.asOtherUser) {
            EXPECT_EQ(ChoosePlacementFile(exe, c.where), c.expected) << c.name;
            continue;
        }
        // GTEST_SKIP ends the whole test here, so without root every case after the first one with
        // asOtherUser goes unchecked.
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to run a part as another user";
        // The comparison runs as the other user because whether the folder can be written depends
        // on who asks; only the bool comes back, and an empty result means that run could not be
        // made.
        std::optional<bool> same = RunAsNobody([&] { return ChoosePlacementFile(exe, c.where) == c.expected; });
        ASSERT_TRUE(same.has_value()) << c.name << ": could not run as another user";
        EXPECT_TRUE(*same) << c.name;
    }
}

class UserPlacementFileTest : public PlacementTest {};

TEST_F(UserPlacementFileTest, TheSaveMakesThePrivateFolderItNeeds)
{
    const std::string config = dir_.File("home/.config");
    ScopedEnv xdg("XDG_CONFIG_HOME", config.c_str());
    ASSERT_EQ(UserPlacementFile(), config + "/zimbrot/zimbrot.ini");
    TestSavePosIni::path = UserPlacementFile();

    // Destroying the form is what saves its bounds, so the file exists only after reset.
    auto form = std::make_unique<TestForm>(nullptr, FormLayout{});
    form->Show();
    form.reset();

    EXPECT_EQ(ReadFile(config + "/zimbrot/zimbrot.ini"), "[Bounds]\nForm1.Bounds=0,-1,-1,-1,-1,368,229,575,502\n");
    struct stat info {};
    ASSERT_EQ(::stat((config + "/zimbrot").c_str(), &info), 0);
    // Only the owner may read or enter the made folder.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(UserPlacementFileTest, AFolderThatCannotBeMadeGivesTheBoxWithTheRealPath)
{
    // A plain file named home blocks every folder below it from being made.
    WriteFile(dir_.File("home"), "a file where the folder should be");
    const std::string config = dir_.File("home/.config");
    ScopedEnv xdg("XDG_CONFIG_HOME", config.c_str());
    TestSavePosIni::path = UserPlacementFile();

    // The box is shown through the application; TearDown clears Application, which would otherwise
    // point at this local once the test ends.
    TApplication application(nullptr);
    Application = &application;
    TestForm* form = nullptr;
    application.CreateForm(form);
    form->Show();
    delete form;

    ASSERT_EQ(windows_.Boxes().size(), 1u);
    EXPECT_EQ(windows_.Boxes()[0].text, config + "/zimbrot/zimbrot.ini に書き込めません.");
    // The failed save leaves the blocking file untouched.
    EXPECT_EQ(ReadFile(dir_.File("home")), "a file where the folder should be");
}

}  // namespace
