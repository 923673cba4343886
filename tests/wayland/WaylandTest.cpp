// The program as a native Wayland client, with no X server at all: under sway's headless
// backend (a compositor with a seat) it shows its title screen and ends with code 0 on SIGTERM
// and on the compositor's close request; under weston's headless backend (no seat) it ends with
// one line and code 1 instead of crashing. Both compositors refuse to run as root, so they and
// the program run as nobody, from a folder that user can reach.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr unsigned kNobody = 65534;

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 30s)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

bool Have(const std::string& tool)
{
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A process run as nobody with exactly the environment given.
class Process {
public:
    Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
            const std::string& workDir, const std::string& stderrPath)
    {
        std::vector<std::string> command{"setpriv",
                                         "--reuid=" + std::to_string(kNobody),
                                         "--regid=" + std::to_string(kNobody),
                                         "--clear-groups",
                                         "env",
                                         "-i"};
        for (const auto& [key, value] : environment)
            command.push_back(key + "=" + value);
        command.insert(command.end(), argv.begin(), argv.end());
        pid_ = fork();
        if (pid_ != 0)
            return;
        if (chdir(workDir.c_str()) != 0)
            _exit(127);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        int err = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err >= 0 ? err : null, 2);
        for (int fd = 3; fd < 1024; ++fd)
            close(fd);
        std::vector<char*> args;
        for (auto& a : command)
            args.push_back(a.data());
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    ~Process() { Stop(); }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    int Pid() const { return pid_; }
    bool Running()
    {
        if (done_)
            return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_)
            return true;
        done_ = true;
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    // The exit code (128 + signal when killed), or -1 when it did not end in time.
    int Wait(std::chrono::milliseconds timeout = 30s)
    {
        return WaitFor([this] { return !Running(); }, timeout) ? code_ : -1;
    }
    void Signal(int signal)
    {
        if (!done_)
            kill(pid_, signal);
    }
    void Stop()
    {
        if (done_ || pid_ <= 0)
            return;
        Signal(SIGTERM);
        if (Wait(5s) < 0) {
            Signal(SIGKILL);
            Wait(5s);
        }
    }

private:
    int pid_ = 0;
    int code_ = -1;
    bool done_ = false;
};

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  // 0xRRGGBB
    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// A binary PPM (P6, 8 bits), as grim writes it.
Image ReadPpm(const std::string& path)
{
    Image image;
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int max = 0;
    if (!(in >> magic >> image.width >> image.height >> max) || magic != "P6" || max != 255)
        return {};
    in.get();
    std::vector<unsigned char> bytes(static_cast<std::size_t>(image.width) * image.height * 3);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        return {};
    for (std::size_t i = 0; i < bytes.size(); i += 3)
        image.pixels.push_back(static_cast<std::uint32_t>(bytes[i]) << 16 | bytes[i + 1] << 8 | bytes[i + 2]);
    return image;
}

int CountColour(const Image& image, int left, int top, int right, int bottom, std::uint32_t colour)
{
    int n = 0;
    for (int y = top; y < bottom && y < image.height; ++y)
        for (int x = left; x < right && x < image.width; ++x)
            n += image.At(x, y) == colour;
    return n;
}

// A folder nobody can use: the program's copy, its files, the compositor's runtime folder.
class Sandbox : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0 || !Have("setpriv"))
            GTEST_SKIP() << "needs root and setpriv to run the compositor as another user";
        char name[] = "/tmp/zimbrot-wayland-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
        chmod(dir_.c_str(), 0755);
        game_ = dir_ + "/game";
        runtime_ = dir_ + "/runtime";
        fs::create_directory(game_);
        fs::create_directory(runtime_);
        fs::copy_file(ZIMBROT_EXE, game_ + "/zimbrot");
        {
            std::ofstream best(game_ + "/Best.dat", std::ios::binary);
            best.write("\x07\0\0\0", 4);
        }
        for (const std::string& path : {game_, game_ + "/zimbrot", game_ + "/Best.dat", runtime_})
            ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0) << path;
        chmod(runtime_.c_str(), 0700);
    }

    void TearDown() override
    {
        std::error_code ignored;
        if (!dir_.empty())
            fs::remove_all(dir_, ignored);
    }

    // The compositor's socket once it listens, or empty.
    std::string WaitForSocket()
    {
        std::string socket;
        WaitFor([&] {
            std::error_code ec;
            for (const auto& entry : fs::directory_iterator(runtime_, ec)) {
                std::string file = entry.path().filename().string();
                if (file.rfind("wayland-", 0) == 0 && entry.path().extension() != ".lock" && entry.is_socket())
                    socket = file;
            }
            return !socket.empty();
        });
        return socket;
    }

    std::map<std::string, std::string> GameEnvironment(const std::string& socket) const
    {
        std::map<std::string, std::string> environment{{"PATH", "/usr/bin:/bin"},
                                                       {"XDG_RUNTIME_DIR", runtime_},
                                                       {"WAYLAND_DISPLAY", socket},
                                                       {"SDL_AUDIODRIVER", "dummy"}};
        // A sanitizer build keeps its options; a suppressions file goes where nobody can read it.
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"}) {
            const char* value = std::getenv(name);
            if (value == nullptr)
                continue;
            std::string options = value;
            std::size_t at = options.find("suppressions=");
            if (at != std::string::npos) {
                std::size_t start = at + std::string("suppressions=").size();
                std::size_t end = options.find_first_of(": ", start);
                std::string file = options.substr(start, end == std::string::npos ? std::string::npos : end - start);
                std::string copy = dir_ + "/" + std::string(name) + ".supp";
                std::error_code ec;
                fs::copy_file(file, copy, fs::copy_options::overwrite_existing, ec);
                chmod(copy.c_str(), 0644);
                options.replace(start, file.size(), copy);
            }
            environment[name] = options;
        }
        // Mesa's driver, loaded for the accelerated frame, is unloaded at exit and leaves
        // allocations LeakSanitizer can only call "<unknown module>", which no suppression names;
        // the X11 runs keep checking for leaks.
        if (environment.count("ASAN_OPTIONS") != 0)
            environment["ASAN_OPTIONS"] += ":detect_leaks=0";
        return environment;
    }

    std::string dir_, game_, runtime_;
};

class Sway : public Sandbox {
protected:
    void SetUp() override
    {
        Sandbox::SetUp();
        if (IsSkipped())
            return;
        if (!Have("sway") || !Have("grim") || !Have("swaymsg"))
            GTEST_SKIP() << "sway, swaymsg or grim is missing (scripts/deps test)";
        // The game's window floats at the output's corner, so that a screenshot of that corner
        // is the client area.
        std::ofstream(dir_ + "/sway.conf")
            << "output HEADLESS-1 resolution 1024x768 position 0,0 scale " << OutputScale()
            << "\n"
               "default_border none\n"
               "default_floating_border none\n"
               "for_window [title=\"^Zimbrot$\"] floating enable, move absolute "
               "position 0 0\n";
        chmod((dir_ + "/sway.conf").c_str(), 0644);
        sway_ = std::make_unique<Process>(std::vector<std::string>{"sway", "-c", dir_ + "/sway.conf"},
                                          std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"},
                                                                             {"HOME", dir_},
                                                                             {"XDG_RUNTIME_DIR", runtime_},
                                                                             {"WLR_BACKENDS", "headless"},
                                                                             {"WLR_LIBINPUT_NO_DEVICES", "1"},
                                                                             {"WLR_RENDERER", "pixman"}},
                                          dir_, dir_ + "/sway.log");
        socket_ = WaitForSocket();
        ASSERT_FALSE(socket_.empty()) << ReadAll(dir_ + "/sway.log");
    }

    void TearDown() override
    {
        sway_.reset();
        Sandbox::TearDown();
    }

    virtual int OutputScale() const { return 1; }

    // The client area, read back from the compositor (at the output's scale).
    Image Screenshot()
    {
        std::string shot = runtime_ + "/shot.ppm";  // where nobody may write
        Process grim({"grim", "-g", "0,0 201x248", "-t", "ppm", shot}, GameEnvironment(socket_), dir_,
                     dir_ + "/grim.log");
        if (grim.Wait() != 0)
            return {};
        Image image = ReadPpm(shot);
        std::remove(shot.c_str());
        return image;
    }

    bool TitleShown(Image& image)
    {
        const int s = OutputScale();
        return WaitFor([&] {
            image = Screenshot();
            return image.width == 201 * s &&
                   CountColour(image, 16 * s, 16 * s, 192 * s, 64 * s, 0xFFFFFF) > 200 * s * s &&
                   CountColour(image, 96 * s, 64 * s, 188 * s, 88 * s, 0xFFFFFF) > 50 * s * s &&
                   CountColour(image, 16 * s, 224 * s, 184 * s, 237 * s, 0xFFFFFF) > 30 * s * s;
        });
    }

    std::unique_ptr<Process> sway_;
    std::string socket_;
};

TEST_F(Sway, ShowsTheTitleScreenWithoutXAndEndsWithCodeZeroOnSigterm)
{
    Process game({"./zimbrot"}, GameEnvironment(socket_), game_, dir_ + "/game.err");
    Image image;
    EXPECT_TRUE(TitleShown(image)) << "title screen not seen; " << ReadAll(dir_ + "/game.err");
    EXPECT_EQ(CountColour(image, 0, 90, 16, 180, 0x000000), 16 * 90) << "ground beside the texts is black";
    game.Signal(SIGTERM);
    EXPECT_EQ(game.Wait(), 0) << ReadAll(dir_ + "/game.err");
    EXPECT_EQ(ReadAll(dir_ + "/game.err"), "");
}

TEST_F(Sway, EndsWithCodeZeroOnTheCompositorsCloseAndKeepsTheSavedPositions)
{
    // A placement saved elsewhere: a Wayland client cannot place itself, so the positions stay as
    // they were, and the state and size are written as they are.
    {
        std::ofstream ini(game_ + "/zimbrot.ini");
        ini << "[Bounds]\nForm1.Bounds=0,-1,-1,-1,-1,100,50,301,298\n";
    }
    ASSERT_EQ(chown((game_ + "/zimbrot.ini").c_str(), kNobody, kNobody), 0);
    Process game({"./zimbrot"}, GameEnvironment(socket_), game_, dir_ + "/game.err");
    Image image;
    ASSERT_TRUE(TitleShown(image)) << ReadAll(dir_ + "/game.err");

    std::string ipc;
    for (const auto& entry : fs::directory_iterator(runtime_))
        if (entry.path().filename().string().rfind("sway-ipc.", 0) == 0)
            ipc = entry.path().string();
    ASSERT_FALSE(ipc.empty());
    auto environment = GameEnvironment(socket_);
    environment["SWAYSOCK"] = ipc;
    Process kill({"swaymsg", "[title=\"^Zimbrot$\"] kill"}, environment, dir_, dir_ + "/swaymsg.err");
    EXPECT_EQ(kill.Wait(), 0) << ReadAll(dir_ + "/swaymsg.err");
    EXPECT_EQ(game.Wait(), 0) << ReadAll(dir_ + "/game.err");
    EXPECT_EQ(ReadAll(dir_ + "/game.err"), "") << "the placement saver says nothing";
    EXPECT_EQ(ReadAll(game_ + "/zimbrot.ini"), "[Bounds]\nForm1.Bounds=0,-1,-1,-1,-1,100,50,301,298\n");
}

// An output at scale 2: the game draws at the output's pixels, its texts at twice their em.
class SwayAtTwice : public Sway {
protected:
    int OutputScale() const override { return 2; }
};

TEST_F(SwayAtTwice, DrawsTheTitleScreenAtTheOutputsPixels)
{
    Process game({"./zimbrot"}, GameEnvironment(socket_), game_, dir_ + "/game.err");
    Image image;
    EXPECT_TRUE(TitleShown(image)) << "title screen not seen at 402 x 496; " << ReadAll(dir_ + "/game.err");
    // The compositor enlarges a buffer of window size by whole 2 x 2 blocks; the game's own
    // glyphs at twice their em have edges inside blocks.
    int splitBlocks = 0;
    for (int y = 32; y + 1 < 128 && y + 1 < image.height; y += 2)
        for (int x = 32; x + 1 < 384 && x + 1 < image.width; x += 2)
            splitBlocks += image.At(x, y) != image.At(x + 1, y) || image.At(x, y) != image.At(x, y + 1);
    EXPECT_GT(splitBlocks, 200) << "the heading is the 1x picture enlarged";
    game.Signal(SIGTERM);
    EXPECT_EQ(game.Wait(), 0) << ReadAll(dir_ + "/game.err");
}

class Weston : public Sandbox {};

TEST_F(Weston, WithoutASeatEndsWithOneLineAndCodeOneInsteadOfCrashing)
{
    if (!Have("weston"))
        GTEST_SKIP() << "weston is missing (scripts/deps test)";
    Process weston({"weston", "--backend=headless-backend.so", "--socket=wayland-zim", "--idle-time=0"},
                   {{"PATH", "/usr/bin:/bin"}, {"HOME", dir_}, {"XDG_RUNTIME_DIR", runtime_}}, dir_,
                   dir_ + "/weston.log");
    std::string socket = WaitForSocket();
    ASSERT_EQ(socket, "wayland-zim") << ReadAll(dir_ + "/weston.log");
    Process game({"./zimbrot"}, GameEnvironment(socket), game_, dir_ + "/game.err");
    EXPECT_EQ(game.Wait(), 1);
    std::string err = ReadAll(dir_ + "/game.err");
    EXPECT_EQ(err.rfind("zimbrot: cannot open the display", 0), 0u) << err;
    EXPECT_NE(err.find("no seat"), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "more than one line: " << err;
}

}  // namespace
