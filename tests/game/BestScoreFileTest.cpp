// The best-score file on real files: the read and store tables, bad places for the file, and
// what abandoned stores leave. The refusals only POSIX systems offer are in BestScorePosixTest.

#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "game/BestScoreFile.h"
#include "platform/core/Exception.h"
#include "tests/game/BestScoreTestUtil.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestFiles.h"

namespace {

namespace fs = std::filesystem;

TEST(BestScoreRead, TableOfFileContents)
{
    struct Case {
        const char* what;
        std::optional<Bytes> content;  // nullopt: no file
        std::int32_t value;
        int code;
    };
    const Case cases[] = {
        {"17 00 00 00", Bytes{0x17, 0, 0, 0}, 23, 0},
        {"FF FF FF FF", Bytes{0xFF, 0xFF, 0xFF, 0xFF}, -1, 0},
        {"6 bytes: the first 4 count", Bytes{0x17, 0, 0, 0, 0xAA, 0xBB}, 23, 0},
        {"the lowest value", Bytes{0, 0, 0, 0x80}, INT32_MIN, 0},
        {"no file", std::nullopt, 0, 2},
        {"empty", Bytes{}, 0, 100},
        {"3 bytes", Bytes{1, 2, 3}, 0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string file = dir / "Best.dat";
        if (c.content)
            WriteBytes(file, *c.content);
        const int handles = OpenHandleCount();
        std::int32_t value = 0;
        EXPECT_EQ(ErrorCodeOf([&] { value = ReadBestScore(file); }), c.code);
        if (c.code == 0) {
            EXPECT_EQ(value, c.value);
        }
        EXPECT_EQ(OpenHandleCount(), handles) << "the file is closed also after a failed read";
        EXPECT_EQ(ReadBytes(file), c.content) << "a read leaves the file as it was";
    }
}

TEST(BestScoreRead, MessagesOfTheErrorBox)
{
    TempDir dir;
    try {
        ReadBestScore(dir / "Best.dat");
        FAIL() << "no error for a missing file";
    } catch (const EInOutError& error) {
        EXPECT_EQ(error.Message(), "ﾌｧｲﾙが見つかりません");
    }
    WriteBytes(dir / "Best.dat", {1, 2});
    try {
        ReadBestScore(dir / "Best.dat");
        FAIL() << "no error for a short file";
    } catch (const EInOutError& error) {
        EXPECT_EQ(error.Message(), "ﾌｧｲﾙの末尾以降を読み込みました");
    }
}

// A name longer than a folder holds: Linux says the path is not there; Windows as Wine gives it
// looks the name up and finds no file.
#ifdef _WIN32
constexpr int kOverlongNameCode = 2;
#else
constexpr int kOverlongNameCode = 3;
#endif

TEST(BestScoreRead, BadPlacesForTheFile)
{
    TempDir dir;
    fs::create_directory(dir / "folder");
    fs::create_directory(dir / "Best.dat");
    WriteBytes(dir / "plain", {1, 0, 0, 0});
    struct Case {
        std::string path;
        int code;
    };
    const Case cases[] = {
        {dir / "absent/Best.dat", 3},
        {dir / "plain/Best.dat", 3},  // a file where a folder should be
        {"", 3},
        {dir / "Best.dat", 5},  // a directory
        {dir / std::string(300, 'x'), kOverlongNameCode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ErrorCodeOf([&] { ReadBestScore(c.path); }), c.code);
        EXPECT_EQ(ErrorCodeOf([&] { StoreBestScore(c.path, 5); }), c.code);
    }
}

// What a store leaves, and whether it touched the file at all: a store that changes nothing
// neither replaces nor writes it (same inode, same old modification time).
TEST(BestScoreStore, TableOfOldContents)
{
    struct Case {
        const char* what;
        std::optional<Bytes> before;
        std::int32_t value;
        bool touched;
    };
    const Case cases[] = {
        {"no file: created", std::nullopt, 23, true},
        {"6 bytes: left with exactly 4", Bytes{9, 0, 0, 0, 0xAA, 0xBB}, 23, true},
        {"6 bytes, the same first 4: cut to 4", Bytes{0x17, 0, 0, 0, 0xAA, 0xBB}, 23, true},
        {"the same value again: untouched", Bytes{0x17, 0, 0, 0}, 23, false},
        {"the same negative value: untouched", Bytes{0xFF, 0xFF, 0xFF, 0xFF}, -1, false},
        {"3 bytes of the value: completed", Bytes{0x17, 0, 0}, 23, true},
        {"empty", Bytes{}, 1, true},
        {"negative", Bytes{0xFE, 0xFF, 0xFF, 0xFF}, -1, true},
        {"highest", Bytes{1, 0, 0, 0}, INT32_MAX, true},
    };
    const auto longAgo = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string file = dir / "Best.dat";
        std::optional<std::uint64_t> idBefore;
        fs::file_time_type writtenBefore;
        if (c.before) {
            WriteBytes(file, *c.before);
            fs::last_write_time(NativePath(file), longAgo);
            idBefore = FileId(file);
            ASSERT_TRUE(idBefore);
            // As the file system keeps it: some keep whole seconds only.
            writtenBefore = fs::last_write_time(NativePath(file));
        }
        ASSERT_EQ(ErrorCodeOf([&] { StoreBestScore(file, c.value); }), 0);
        EXPECT_EQ(ReadBytes(file), LittleEndian(c.value));
        EXPECT_EQ(ReadBestScore(file), c.value);
        EXPECT_TRUE(LeftoverTemporaries(dir.Path()).empty());
        if (c.before) {
            const bool same = FileId(file) == idBefore && fs::last_write_time(NativePath(file)) == writtenBefore;
            EXPECT_EQ(!same, c.touched);
        }
    }
}

// Two copies of the game in one folder: the one that rewrites its own lower count at each game
// over never takes the other's higher record away. Only a file of exactly 4 bytes is a record
// to compare with; any other is replaced as always.
TEST(BestScoreStore, NeverLowersAHigherRecord)
{
    struct Case {
        const char* what;
        std::optional<Bytes> before;
        std::int32_t value;
        Bytes after;
    };
    const Case cases[] = {
        {"higher: kept", LittleEndian(20), 1, LittleEndian(20)},
        {"higher by one: kept", LittleEndian(2), 1, LittleEndian(2)},
        {"lower: replaced", LittleEndian(1), 20, LittleEndian(20)},
        {"equal: kept", LittleEndian(7), 7, LittleEndian(7)},
        {"the highest value: kept", LittleEndian(INT32_MAX), 0, LittleEndian(INT32_MAX)},
        {"0 over -1: replaced", LittleEndian(-1), 0, LittleEndian(0)},
        {"-1 over 0: kept", LittleEndian(0), -1, LittleEndian(0)},
        {"the lowest value: replaced", LittleEndian(INT32_MIN), -5, LittleEndian(-5)},
        {"6 bytes holding a higher count: replaced", Bytes{20, 0, 0, 0, 0xAA, 0xBB}, 1, LittleEndian(1)},
        {"3 bytes: replaced", Bytes{20, 0, 0}, 1, LittleEndian(1)},
        {"empty: replaced", Bytes{}, 1, LittleEndian(1)},
        {"no file: created", std::nullopt, 1, LittleEndian(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string file = dir / "Best.dat";
        if (c.before)
            WriteBytes(file, *c.before);
        EXPECT_EQ(ErrorCodeOf([&] { StoreBestScore(file, c.value); }), 0);
        EXPECT_EQ(ReadBytes(file), c.after);
        EXPECT_TRUE(LeftoverTemporaries(dir.Path()).empty());
    }
}

// Temporary files of stores that never ended: never read as the score, never in the way, and
// removed only when they are surely ours and surely abandoned. A file of the user's that merely
// looks like one stays.
TEST(BestScoreLeftovers, NextStartCopes)
{
    const std::string live = std::to_string(RunningProcessId());
    enum class Kind { File, Directory, Link };
    struct Case {
        std::string name;
        bool old;  // last written two hours ago
        Kind kind;
        bool removed;
    };
    std::vector<Case> cases = {
        {".Best.dat.zimbrot-tmp-999999999-0123456789abcdef", false, Kind::File, true},      // beyond any process id
        {".Best.dat.zimbrot-tmp-" + live + "-0123456789abcdef", false, Kind::File, false},  // may be storing now
        {".Best.dat.zimbrot-tmp-" + live + "-fedcba9876543210", true, Kind::File, true},
        // An id of its own, or a case-blind file system takes it for the first.
        {".Best.dat.zimbrot-tmp-999999996-0123456789ABCDEF", true, Kind::File, false},
        {".Best.dat.zimbrot-tmp-999999999-0123456789abcde", true, Kind::File, false},
        {".Best.dat.zimbrot-tmp-999999999-0123456789abcdef.bak", true, Kind::File, false},
        {".Best.dat.zimbrot-tmp-0999999999-0123456789abcdef", true, Kind::File, false},
        {".Best.dat.zimbrot-tmp-999999999-0123456789abcdef~", true, Kind::File, false},
        {".Best.dat.999999999-1.tmp", true, Kind::File, false},  // what an older version of us made
        {".Best.dat.1.bak", true, Kind::File, false},
        {".Other.dat.zimbrot-tmp-999999999-0123456789abcdef", true, Kind::File, false},
        {".Best.dat.zimbrot-tmp-999999998-0123456789abcdef", true, Kind::Directory, false},
        {".Best.dat.zimbrot-tmp-999999997-0123456789abcdef", true, Kind::Link, false},
    };
    TempDir dir;
    const std::string file = dir / "Best.dat";
    WriteBytes(dir / "target", {1, 2, 3, 4});
    if (!MakeSymlink("target", dir / "link")) {
        std::printf("skipped: the links case, as this system makes no link a program can see\n");
        std::erase_if(cases, [](const Case& c) { return c.kind == Kind::Link; });
    }
    for (const Case& c : cases) {
        switch (c.kind) {
        case Kind::File:
            WriteBytes(dir / c.name, {0xFF, 0xFF, 0xFF, 0x7F});
            break;
        case Kind::Directory:
            fs::create_directory(dir / c.name);
            break;
        case Kind::Link:
            MakeSymlink("target", dir / c.name);
            break;
        }
        if (c.old && c.kind != Kind::Link)
            SetWrittenAgo(dir / c.name, std::chrono::hours(2));
    }

    EXPECT_EQ(ErrorCodeOf([&] { ReadBestScore(file); }), 2) << "a temporary file is never the score";
    for (const Case& c : cases)
        EXPECT_EQ(!fs::exists(fs::symlink_status(dir / c.name)), c.removed) << c.name;

    // A store clears by the same rule, and takes nothing else.
    WriteBytes(dir / cases[0].name, {0xFF, 0xFF, 0xFF, 0x7F});
    StoreBestScore(file, 4);
    EXPECT_EQ(ReadBestScore(file), 4);
    for (const Case& c : cases)
        EXPECT_EQ(!fs::exists(fs::symlink_status(dir / c.name)), c.removed) << c.name;
}

}  // namespace
