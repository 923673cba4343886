// The game's window placement on a real X server with a window manager: where the window first
// opens, what the placement file holds after a move and a close, and where the next start puts it.
#include <gtest/gtest.h>  // before X11's headers, whose macros clash with it

#include "platform/services/Profile.h"
#include "tests/support/XSession.h"

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

class PlacementE2ETest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Ok() includes that openbox frames windows: a window mapped before it does may never
        // be shown.
        ASSERT_TRUE(session_.Ok()) << "Xvfb with openbox did not come up";
        std::ofstream(dir_.File("Best.dat"), std::ios::binary).write("\0\0\0\0", 4);
        exe_ = CopyZimbrot(dir_);
        ini_ = dir_.File("zimbrot.ini");
    }

    // Starts the game and waits for its window to show; gives the window. The user's config
    // folder is a temporary one, should the game fall back on it.
    unsigned long Start(std::unique_ptr<Program>& game, const std::string& configHome = "")
    {
        game =
            std::make_unique<Program>(session_, exe_, dir_.Path(),
                                      std::map<std::string, std::string>{
                                          {"XDG_CONFIG_HOME", configHome.empty() ? user_.File("config") : configHome}});
        unsigned long window = session_.WaitForWindow("Zimbrot");
        EXPECT_NE(window, 0u) << game->Stderr();
        return window;
    }

    bool FrameAt(unsigned long window, int left, int top)
    {
        return WaitFor([&] {
            XSession::Rect r;
            return session_.FrameOf(window, r) && r.left == left && r.top == top;
        });
    }

    XSession::Rect Frame(unsigned long window)
    {
        XSession::Rect r;
        session_.FrameOf(window, r);
        return r;
    }

    void Close(unsigned long window, Program& game)
    {
        session_.Close(window);
        EXPECT_EQ(game.Wait(), 0) << game.Stderr();
    }

    std::string Saved() { return GetPrivateProfileString("Bounds", "Form1.Bounds", "<none>", ini_); }

    // Waits for the game to end; false as soon as a window of its other than the main window (a
    // box) shows, or when it does not end in time.
    bool EndsWithNoBox(Program& game)
    {
        bool box = false;
        bool ended = WaitFor([&] {
            for (unsigned long w : session_.ShownWindows("Zimbrot")) {
                int l, t, width, height;
                if (session_.Geometry(w, l, t, width, height) && width != 201)
                    box = true;
            }
            return box || !game.Running();
        });
        return ended && !box;
    }

    static std::string Value(const XSession::Rect& r)
    {
        return "0,-1,-1,-1,-1," + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
               "," + std::to_string(r.bottom);
    }

    XSession session_{true};
    TempDir dir_;
    TempDir user_;
    std::string exe_;
    std::string ini_;
};

TEST_F(PlacementE2ETest, OpensWhereItWasClosed)
{
    ASSERT_FALSE(std::filesystem::exists(ini_));
    std::unique_ptr<Program> game;
    unsigned long window = Start(game);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(FrameAt(window, 368, 229)) << "first start at the designed place";

    // Drag the window by its title bar, as the user would.
    XSession::Rect before = Frame(window);
    int grabX = before.left + 60, grabY = before.top + 6;
    ASSERT_EQ(session_.Xdotool("mousemove " + std::to_string(grabX) + " " + std::to_string(grabY) +
                               " mousedown 1 sleep 0.2 mousemove_relative -- 40 30 sleep 0.2 mousemove_relative -- "
                               "-172 -89 sleep 0.2 mouseup 1"),
              0);
    ASSERT_TRUE(FrameAt(window, 368 - 132, 229 - 59)) << "the drag moved the window";
    XSession::Rect moved = Frame(window);
    Close(window, *game);
    EXPECT_EQ(Saved(), Value(moved));

    window = Start(game);
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(FrameAt(window, moved.left, moved.top)) << "the next start opens where the window was";
    EXPECT_EQ(Value(Frame(window)), Value(moved));
    Close(window, *game);
    EXPECT_EQ(Saved(), Value(moved)) << "written again, unchanged";
}

TEST_F(PlacementE2ETest, ClosedWhileMinimisedSavesStateOneAndOpensNormalNextTime)
{
    std::unique_ptr<Program> game;
    unsigned long window = Start(game);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(FrameAt(window, 368, 229));
    XSession::Rect shown = Frame(window);
    ASSERT_EQ(session_.Xdotool("windowminimize --sync " + std::to_string(window)), 0);
    ASSERT_TRUE(WaitFor([&] { return !session_.Mapped(window); })) << "not minimised";
    // Closed through the window manager, as a task bar's menu would, while still minimised.
    ASSERT_EQ(session_.Wmctrl("-i -c " + std::to_string(window)), 0);
    EXPECT_EQ(game->Wait(), 0) << game->Stderr();
    EXPECT_EQ(Saved(), "1" + Value(shown).substr(1));

    // The saved minimised state is not restored: the next start shows the window, normal, where
    // it was.
    window = Start(game);
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(FrameAt(window, shown.left, shown.top));
    Close(window, *game);
    EXPECT_EQ(Saved(), Value(shown));
}

TEST_F(PlacementE2ETest, APlaceOffEveryDisplayOpensAtTheDesignedPlace)
{
    std::ofstream(ini_) << "; moved by hand\n[Bounds]\nForm1.Bounds=0,-1,-1,-1,-1,3000,-900,3203,-628\n";
    std::unique_ptr<Program> game;
    unsigned long window = Start(game);
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(FrameAt(window, 368, 229));
    XSession::Rect shown = Frame(window);
    Close(window, *game);
    std::ifstream in(ini_);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "; moved by hand\n[Bounds]\nForm1.Bounds=" + Value(shown) + "\n");
}

// Makes a folder refuse new files even to root, for as long as it lives.
class ImmutableDir {
public:
    explicit ImmutableDir(std::string path) : path_(std::move(path))
    {
        ok_ = std::system(("chattr +i '" + path_ + "' 2>/dev/null").c_str()) == 0;
    }
    ~ImmutableDir()
    {
        if (ok_)
            (void)std::system(("chattr -i '" + path_ + "'").c_str());
    }
    bool Ok() const { return ok_; }

private:
    std::string path_;
    bool ok_ = false;
};

TEST_F(PlacementE2ETest, AProgramFolderThatCannotBeWrittenSavesInTheConfigFolder)
{
    std::unique_ptr<Program> game;
    unsigned long window = Start(game);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(FrameAt(window, 368, 229));
    XSession::Rect shown = Frame(window);
    ImmutableDir locked(dir_.Path());
    if (!locked.Ok())
        GTEST_SKIP() << "chattr +i is not available here";
    Close(window, *game);  // no box: it would hold the game open
    EXPECT_FALSE(std::filesystem::exists(ini_));
    EXPECT_EQ(GetPrivateProfileString("Bounds", "Form1.Bounds", "<none>", user_.File("config/zimbrot/zimbrot.ini")),
              Value(shown));
}

TEST_F(PlacementE2ETest, AFailedSaveEndsTheGameCleanly)
{
    // Neither the program's folder nor the config folder can be written: a file stands where
    // the config folder would go.
    std::ofstream(user_.File("config")) << "not a folder";
    std::unique_ptr<Program> game;
    unsigned long window = Start(game);
    ASSERT_NE(window, 0u);
    ImmutableDir locked(dir_.Path());
    if (!locked.Ok())
        GTEST_SKIP() << "chattr +i is not available here";
    session_.Close(window);
    // The end reports the failure in the error box, which stays up until it is answered.
    bool answered = false;
    ASSERT_TRUE(WaitFor([&] {
        unsigned long box = session_.FindWindow("Zimbrot");
        int l, t, w, h;
        if (!answered && box != 0 && session_.Mapped(box) && session_.Geometry(box, l, t, w, h) && w != 201) {
            EXPECT_TRUE(game->Running()) << "the box did not wait for its answer";
            session_.Xdotool("key --window " + std::to_string(box) + " Return");
            answered = true;
        }
        return !game->Running();
    })) << game->Stderr();
    EXPECT_TRUE(answered) << "no error box";
    EXPECT_EQ(game->Wait(), 0) << game->Stderr();
    EXPECT_FALSE(std::filesystem::exists(ini_));
}

// A close that a signal asked for (a logout, a service stopped) has nobody to answer a box: the
// failed save is told on stderr in full and the game ends at once.
TEST_F(PlacementE2ETest, AFailedSaveAtACloseBySignalGoesToStderrWithNoBox)
{
    std::ofstream(user_.File("config")) << "not a folder";
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE("signal " + std::to_string(signal));
        std::unique_ptr<Program> game;
        unsigned long window = Start(game);
        ASSERT_NE(window, 0u);
        ImmutableDir locked(dir_.Path());
        if (!locked.Ok())
            GTEST_SKIP() << "chattr +i is not available here";
        game->Signal(signal);
        EXPECT_TRUE(EndsWithNoBox(*game)) << "a box came up, or the game did not end";
        EXPECT_EQ(game->Wait(), 0) << game->Stderr();
        EXPECT_NE(game->Stderr().find(user_.File("config") + "/zimbrot/zimbrot.ini に書き込めません"),
                  std::string::npos)
            << game->Stderr();
        EXPECT_FALSE(std::filesystem::exists(ini_));
    }
}

// A box whose text is too wide for any window (a path of 5000 characters) cannot be shown; its
// text goes to stderr in full rather than nowhere.
TEST_F(PlacementE2ETest, AnErrorTooLongForABoxGoesToStderrInFull)
{
    const std::string config = user_.Path() + "/" + std::string(5000, 'c');
    std::unique_ptr<Program> game;
    unsigned long window = Start(game, config);
    ASSERT_NE(window, 0u);
    ImmutableDir locked(dir_.Path());
    if (!locked.Ok())
        GTEST_SKIP() << "chattr +i is not available here";
    session_.Close(window);
    EXPECT_TRUE(EndsWithNoBox(*game)) << "a box came up, or the game did not end";
    EXPECT_EQ(game->Wait(), 0) << game->Stderr().substr(0, 300);
    EXPECT_NE(game->Stderr().find(config + "/zimbrot/zimbrot.ini に書き込めません"), std::string::npos)
        << game->Stderr().substr(0, 300);
}

}  // namespace
