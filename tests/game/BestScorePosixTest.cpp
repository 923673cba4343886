// The best-score file where only POSIX systems can refuse it or stand in its way: permission
// bits and owners, symbolic links, immutable flags, other users, locks, a running program's
// file, a pipe, and mounts.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "game/BestScoreFile.h"
#include "platform/core/Exception.h"
#include "tests/game/BestScoreTestUtil.h"
#include "tests/support/RunAs.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestFiles.h"

namespace {

namespace fs = std::filesystem;

// Runs the helper in `dir`, optionally as another user; its printed line.
std::string RunHelper(const std::string& dir, const std::string& arguments, bool asNobody = false)
{
    std::optional<ReachableCopy> copy;
    if (asNobody)
        copy.emplace(BEST_ONCE);
    const std::string program = asNobody ? copy->Path() : BEST_ONCE;
    const std::string prefix = asNobody ? AsUser() + " " : "";
    Shell("cd " + ShellQuote(dir) + " && " + prefix + ShellQuote(program) + " " + arguments + " >out 2>err");
    std::string out = ReadFile(dir + "/out");
    fs::remove(dir + "/out");
    fs::remove(dir + "/err");
    return out.substr(0, out.find('\n'));
}

// A pipe in the file's place would block the start forever.
TEST(BestScoreRead, APipeIsRefused)
{
    TempDir dir;
    mkfifo((dir / "pipe").c_str(), 0666);
    EXPECT_EQ(ErrorCodeOf([&] { ReadBestScore(dir / "pipe"); }), 5);
    EXPECT_EQ(ErrorCodeOf([&] { StoreBestScore(dir / "pipe", 5); }), 5);
}

TEST(BestScoreStore, RelativeToTheCurrentDirectory)
{
    TempDir dir;
    EXPECT_EQ(RunHelper(dir.Path(), "read"), "EInOutError 2");
    EXPECT_EQ(RunHelper(dir.Path(), "store 23"), "ok");
    EXPECT_EQ(ReadBytes(dir / "Best.dat"), (Bytes{0x17, 0, 0, 0}));
    EXPECT_EQ(RunHelper(dir.Path(), "read"), "ok 23");
}

TEST(BestScoreStore, KeepsPermissionAndOwner)
{
    TempDir dir;
    const std::string file = dir / "Best.dat";
    WriteBytes(file, {1, 0, 0, 0});
    chmod(file.c_str(), 0640);
    const bool root = IsRoot();
    if (root) {
        ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
    }
    StoreBestScore(file, 2);
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
    }

    // A new file gets what any new file gets: 0666 less the umask.
    const std::string fresh = dir / "sub/Best.dat";
    fs::create_directory(dir / "sub");
    mode_t mask = umask(022);
    StoreBestScore(fresh, 3);
    umask(mask);
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST(BestScoreStore, FollowsASymbolicLink)
{
    TempDir dir;
    fs::create_directory(dir / "scores");
    WriteBytes(dir / "scores/zimbrot", {1, 0, 0, 0});
    fs::create_symlink("scores/zimbrot", dir / "Best.dat");
    fs::create_symlink("scores/later", dir / "Dangling.dat");

    StoreBestScore(dir / "Best.dat", 7);
    StoreBestScore(dir / "Dangling.dat", 8);

    EXPECT_TRUE(fs::is_symlink(dir / "Best.dat"));
    EXPECT_EQ(ReadBytes(dir / "scores/zimbrot"), LittleEndian(7));
    EXPECT_EQ(ReadBestScore(dir / "Best.dat"), 7);
    EXPECT_TRUE(fs::is_symlink(dir / "Dangling.dat"));
    EXPECT_EQ(ReadBytes(dir / "scores/later"), LittleEndian(8));
}

// A file that may be written in a directory that takes no new file: it is written in place,
// as before, rather than refused.
TEST(BestScoreStore, DirectoryThatTakesNoNewFile)
{
    TempDir dir;
    fs::create_directory(dir / "locked");
    const std::string file = dir / "locked/Best.dat";
    WriteBytes(file, {9, 0, 0, 0, 0xAA, 0xBB});
    if (IsRoot()) {
        if (!SetImmutable(dir / "locked", true))
            GTEST_SKIP() << "this file system takes no immutable flag";
    } else {
        chmod((dir / "locked").c_str(), 0555);
    }
    EXPECT_EQ(ErrorCodeOf([&] { StoreBestScore(file, 23); }), 0);
    EXPECT_EQ(ReadBytes(file), LittleEndian(23));
    EXPECT_EQ(ErrorCodeOf([&] { StoreBestScore(dir / "locked/New.dat", 1); }), 5) << "a new file cannot be made";
}

// A score file shared by a group, stored by a player who cannot give a new file its owner: it
// is written in place and stays the group's.
TEST(BestScoreStore, SharedFileStaysItsOwners)
{
    if (!CanRunAsAnotherUser())
        GTEST_SKIP() << "needs root and setpriv to store as another user";
    TempDir dir;
    chmod(dir.Path().c_str(), 0777);
    const std::string file = dir / "Best.dat";
    WriteBytes(file, {1, 0, 0, 0});
    chmod(file.c_str(), 0666);
    EXPECT_EQ(RunHelper(dir.Path(), "store 23", true), "ok");
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    EXPECT_EQ(ReadBytes(file), LittleEndian(23));
    EXPECT_TRUE(LeftoverTemporaries(dir.Path()).empty());
}

// The read asks for write access too, so a file that could be read is refused all the same.
TEST(BestScoreRefusal, ReadOnlyFile)
{
    enum class Means { ChmodAsNobody, Immutable, ChmodAsSelf, ReadOnlyMount };
    struct Case {
        const char* what;
        Means means;
    };
    const Case cases[] = {
        {"chmod a-w, run as nobody", Means::ChmodAsNobody},
        {"chattr +i", Means::Immutable},
        {"chmod a-w", Means::ChmodAsSelf},
        {"read-only bind mount", Means::ReadOnlyMount},
    };
    const bool root = IsRoot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (root == (c.means == Means::ChmodAsSelf))
            continue;  // permission bits refuse nothing to root; only root can do the others
        if (c.means == Means::ChmodAsNobody && !CanRunAsAnotherUser())
            continue;
        TempDir dir;
        fs::create_directory(dir / "d");
        const std::string file = dir / "d/Best.dat";
        WriteBytes(file, {0x17, 0, 0, 0});
        chmod(file.c_str(), 0444);
        int readCode = 0;
        int storeCode = 0;
        int sameStoreCode = 0;  // a store of the value the file already holds
        const auto codeOf = [](const std::string& printed) {
            return printed.rfind("EInOutError ", 0) == 0 ? std::stoi(printed.substr(12)) : -1;
        };
        switch (c.means) {
        case Means::ChmodAsNobody:
            chmod((dir / "d").c_str(), 0777);  // the directory is not what refuses
            readCode = codeOf(RunHelper(dir / "d", "read", true));
            storeCode = codeOf(RunHelper(dir / "d", "store 5", true));
            sameStoreCode = codeOf(RunHelper(dir / "d", "store 23", true));
            break;
        case Means::Immutable:
            if (!SetImmutable(file, true)) {
                std::printf("skipped: this file system takes no immutable flag\n");
                continue;
            }
            [[fallthrough]];
        case Means::ChmodAsSelf:
            readCode = ErrorCodeOf([&] { ReadBestScore(file); });
            storeCode = ErrorCodeOf([&] { StoreBestScore(file, 5); });
            sameStoreCode = ErrorCodeOf([&] { StoreBestScore(file, 23); });
            break;
        case Means::ReadOnlyMount:
            if (!dir.BindMount(dir / "d", "d", true)) {
                std::printf("skipped: this machine does not let root mount\n");
                continue;
            }
            readCode = ErrorCodeOf([&] { ReadBestScore(file); });
            storeCode = ErrorCodeOf([&] { StoreBestScore(file, 5); });
            sameStoreCode = ErrorCodeOf([&] { StoreBestScore(file, 23); });
            break;
        }
        EXPECT_EQ(readCode, 5);
        EXPECT_EQ(storeCode, 5);
        EXPECT_EQ(sameStoreCode, 5) << "a store with nothing new is refused all the same";
        EXPECT_EQ(ReadBytes(file), (Bytes{0x17, 0, 0, 0}));
        EXPECT_TRUE(LeftoverTemporaries(dir / "d").empty());
    }
}

// Another program holding the file for itself: an exclusive flock or a write lock on it.
TEST(BestScoreRefusal, HeldByAnotherProgram)
{
    TempDir dir;
    const std::string file = dir / "Best.dat";
    WriteBytes(file, {0x17, 0, 0, 0});
    struct Case {
        const char* what;
        std::function<bool(int)> hold;
    };
    const Case cases[] = {
        {"flock exclusive", [](int fd) { return flock(fd, LOCK_EX) == 0; }},
        {"record write lock",
         [](int fd) {
             struct flock lock {};
             lock.l_type = F_WRLCK;
             lock.l_whence = SEEK_SET;
             return fcntl(fd, F_OFD_SETLK, &lock) == 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int other = open(file.c_str(), O_RDWR);
        ASSERT_TRUE(c.hold(other));
        try {
            ReadBestScore(file);
            ADD_FAILURE() << "read while held";
        } catch (const EInOutError& error) {
            EXPECT_EQ(error.ErrorCode(), 32);
            EXPECT_EQ(error.Message(), "I/O ｴﾗｰ (32)");
        }
        EXPECT_EQ(ErrorCodeOf([&] { StoreBestScore(file, 5); }), 32);
        EXPECT_EQ(ErrorCodeOf([&] { StoreBestScore(file, 23); }), 32) << "nothing new, refused all the same";
        close(other);
        EXPECT_EQ(ReadBestScore(file), 23);
        EXPECT_TRUE(LeftoverTemporaries(dir.Path()).empty());
    }
    // A shared lock is sharing, and is no obstacle.
    int reader = open(file.c_str(), O_RDONLY);
    flock(reader, LOCK_SH);
    EXPECT_EQ(ErrorCodeOf([&] { StoreBestScore(file, 6); }), 0);
    close(reader);
}

// A running program's own file is held without write sharing, as on Windows.
TEST(BestScoreRefusal, FileOfARunningProgram)
{
    TempDir dir;
    const std::string file = dir / "Best.dat";
    fs::copy_file("/bin/sleep", file);
    pid_t pid = fork();
    if (pid == 0) {
        execl(file.c_str(), "Best.dat", "60", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
    for (int i = 0; i < 10000; ++i) {
        std::error_code ignored;
        if (fs::read_symlink(exe, ignored) == fs::path(file))
            break;
        usleep(1000);
    }
    EXPECT_EQ(ErrorCodeOf([&] { ReadBestScore(file); }), 32);
    EXPECT_EQ(ErrorCodeOf([&] { StoreBestScore(file, 5); }), 32);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_TRUE(LeftoverTemporaries(dir.Path()).empty());
}

TEST(BestScoreMounts, FullDiskKeepsTheOldScore)
{
    if (!IsRoot())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    TempDir dir;
    if (!dir.Mount("small", "tmpfs", "size=64k,mode=0755", "tmpfs"))
        GTEST_SKIP() << "this machine does not let root mount";
    const std::string file = dir / "small/Best.dat";
    StoreBestScore(file, 23);
    // Fill every block that is left.
    Shell("dd if=/dev/zero of=" + ShellQuote(dir / "small/filler") + " bs=4k 2>/dev/null");

    try {
        StoreBestScore(file, 24);
        ADD_FAILURE() << "a full disk stored";
    } catch (const EInOutError& error) {
        EXPECT_EQ(error.ErrorCode(), 101);
        EXPECT_EQ(error.Message(), "ﾃﾞｨｽｸがいっぱいです");
    }
    EXPECT_EQ(ReadBytes(file), LittleEndian(23));
    EXPECT_TRUE(LeftoverTemporaries(dir / "small").empty());
    EXPECT_EQ(ReadBestScore(file), 23);

    fs::remove(dir / "small/filler");
    StoreBestScore(file, 24);
    EXPECT_EQ(ReadBestScore(file), 24);
}

// A file that is a mount point of its own cannot be renamed over; it is written in place.
TEST(BestScoreMounts, FileMountedOverTheName)
{
    if (!IsRoot())
        GTEST_SKIP() << "bind mounts need root";
    TempDir dir;
    WriteBytes(dir / "elsewhere.dat", {1, 0, 0, 0, 0xAA, 0xBB});
    WriteBytes(dir / "Best.dat", {});
    if (!dir.BindMount(dir / "elsewhere.dat", "Best.dat", false))
        GTEST_SKIP() << "this machine does not let root mount";
    StoreBestScore(dir / "Best.dat", 23);
    EXPECT_EQ(ReadBytes(dir / "elsewhere.dat"), LittleEndian(23));
    EXPECT_TRUE(LeftoverTemporaries(dir.Path()).empty());
}

}  // namespace
