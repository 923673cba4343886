/*
 * Checks the hook that a finished file replace hands its path to, and the code that hook returns.
 * The hook is set by SetFileSyncHook: a nonzero answer makes ReplaceFileContent throw EInOutError
 * with that code and put the old bytes back, or remove a file that did not exist before. FakeSync
 * only records the paths it is asked for. SharedKeptCopy also serves the kept bytes back, so
 * StoreBestScore can compare against them. Each fake installs its hook when built and clears it
 * when destroyed, so each one must cover exactly one case.
 */
#include "platform/services/FileSync.h"
#include "game/BestScoreFile.h"
#include "platform/services/Files.h"
#include "platform/services/Profile.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// A kept copy that refuses with `code` (0: takes everything), and the paths it was asked for.
class FakeSync {
public:
    // The hook captures `this`, which is why copying is deleted and the destructor clears the
    // hook. A hook left behind would write into a destroyed object.
    explicit FakeSync(int code)
    {
        SetFileSyncHook([this, code](const std::string& path) {
            asked.push_back(path);
            return code;
        });
    }
    FakeSync(const FakeSync&) = delete;
    FakeSync& operator=(const FakeSync&) = delete;
    ~FakeSync() { SetFileSyncHook({}); }

    std::vector<std::string> asked;
};

// Gives nullopt for a missing file, so the cases can tell "no file" apart from an empty file.
std::optional<std::string> Content(const std::string& path)
{
    auto bytes = ReadBytes(path);
    if (!bytes)
        return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

struct StoreCase {
    const char* name;
    std::optional<std::string> before;  // nullopt: no file yet
    std::string stored;
    bool keepOld;  // a rule that keeps any old content of the same length
    int refusal;   // the kept copy's answer
    int raised;    // 0: the store succeeds
    bool synced;   // the kept copy was asked
    std::optional<std::string> after;
};

TEST(FileSync, AStoreReachesTheKeptCopyOrKeepsTheOldBytes)
{
    // In "full quota", the file holds 1 and 7 is stored. The hook answers 101, the replace throws
    // 101, and the file holds 1 again. In the last two rows the answer would be 5, but nothing is
    // asked and nothing is raised, because the content does not change.
    const StoreCase cases[] = {
        {"taken", std::string("\1\0\0\0", 4), std::string("\7\0\0\0", 4), false, 0, 0, true,
         std::string("\7\0\0\0", 4)},
        {"full quota keeps the old bytes", std::string("\1\0\0\0", 4), std::string("\7\0\0\0", 4), false, 101, 101,
         true, std::string("\1\0\0\0", 4)},
        {"refused keeps the old bytes", std::string("\1\0\0\0", 4), std::string("\7\0\0\0", 4), false, 5, 5, true,
         std::string("\1\0\0\0", 4)},
        {"a longer file comes back whole", std::string("[Bounds]\nForm1.Bounds=1\n"),
         std::string("[Bounds]\nForm1.Bounds=12\n"), false, 5, 5, true, std::string("[Bounds]\nForm1.Bounds=1\n")},
        {"refused new file is gone", std::nullopt, "new", false, 101, 101, true, std::nullopt},
        {"new file taken", std::nullopt, "new", false, 0, 0, true, std::string("new")},
        {"the same bytes ask nothing", std::string("same"), "same", false, 5, 0, false, std::string("same")},
        {"old bytes a rule keeps ask nothing", std::string("\x09\0\0\0", 4), std::string("\7\0\0\0", 4), true, 5, 0,
         false, std::string("\x09\0\0\0", 4)},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / "Best.dat";
        // All cases reuse one path, so the previous case's file is removed first. The cases
        // without a file need it absent.
        std::remove(path.c_str());
        if (c.before)
            WriteFile(path, *c.before);
        // Built inside the loop body, so each case gets a fresh hook and an empty `asked`.
        FakeSync sync(c.refusal);
        TKeepOld keep;
        // When set, this rule keeps any old content, so 9 stays although 7 is stored.
        if (c.keepOld)
            keep = [](std::string_view) { return true; };
        int raised = 0;
        try {
            ReplaceFileContent(path, c.stored.data(), c.stored.size(), TReplaceWay::InPlaceAllowed, keep);
        } catch (const EInOutError& e) {
            raised = e.ErrorCode();
        }
        EXPECT_EQ(raised, c.raised);
        // A store that reaches the hook asks exactly once, with the very path it wrote.
        EXPECT_EQ(sync.asked, c.synced ? std::vector<std::string>{path} : std::vector<std::string>{});
        EXPECT_EQ(Content(path), c.after);
        // A refused store must not leave a temporary file beside the target, whichever way it
        // ended.
        EXPECT_TRUE(LeftoverTemporaries(dir.Path()).empty());
    }
}

// A kept place that other copies of the program store to as well: it holds `kept` (nullopt: nothing,
// or it cannot be read), and takes the working copy's bytes unless it refuses with `code`.
class SharedKeptCopy {
public:
    // The first function copies the working file into `kept` only when it accepts. The second
    // gives `kept` back whenever it is read, whatever the code.
    SharedKeptCopy(std::optional<std::string> held, int code) : kept(std::move(held))
    {
        SetFileSyncHook(
            [this, code](const std::string& path) {
                if (code == 0)
                    kept = Content(path);
                return code;
            },
            [this](const std::string&) { return kept; });
    }
    SharedKeptCopy(const SharedKeptCopy&) = delete;
    SharedKeptCopy& operator=(const SharedKeptCopy&) = delete;
    ~SharedKeptCopy() { SetFileSyncHook({}); }

    std::optional<std::string> kept;
};

// Builds four little-endian bytes: 20 gives 14 00 00 00. The unsigned cast turns -1 into four FF
// bytes without relying on a signed shift.
std::string Record(std::int32_t value)
{
    const auto bits = static_cast<std::uint32_t>(value);
    return {static_cast<char>(bits), static_cast<char>(bits >> 8), static_cast<char>(bits >> 16),
            static_cast<char>(bits >> 24)};
}

struct KeptCase {
    const char* name;
    std::string working;  // this copy's file before the store
    std::optional<std::string> kept;
    int refusal;
    std::int32_t stored;
    int raised;
    std::optional<std::string> keptAfter;
    std::string workingAfter;
};

// The best-score store of a copy whose working file is older than what the kept place holds now.
TEST(FileSync, ABestCountStoreNeverLowersWhatAnotherCopyKept)
{
    // In the first row the working file holds 0, the kept copy holds 20, and 1 is stored. 20 is
    // higher, so the kept copy stays 20 and the working file takes 20. In the second row nothing
    // reaches the kept copy, so its refusal raises nothing. The five-byte kept value is not a
    // record, so 3 is written.
    const KeptCase cases[] = {
        {"another copy kept 20: a 1 leaves it, and the working file takes it", Record(0), Record(20), 0, 1, 0,
         Record(20), Record(20)},
        {"kept higher: nothing written, so a refusing storage says nothing", Record(0), Record(20), 5, 1, 0, Record(20),
         Record(20)},
        {"FF FF FF FF is -1, which a 0 replaces", Record(-1), Record(-1), 0, 0, 0, Record(0), Record(0)},
        {"kept -1 under a working 3 (an older page's store): 5 replaces it", Record(3), Record(-1), 0, 5, 0, Record(5),
         Record(5)},
        {"kept lower", Record(0), Record(4), 0, 7, 0, Record(7), Record(7)},
        {"nothing kept (the player cleared it)", Record(0), std::nullopt, 0, 3, 0, Record(3), Record(3)},
        {"kept bytes that are no record", Record(0), std::string("\x30\0\0\0\0", 5), 0, 3, 0, Record(3), Record(3)},
        {"storage that can be read by no one refuses the store", Record(0), std::nullopt, 5, 3, 5, std::nullopt,
         Record(0)},
        {"a full quota keeps both as they were", Record(2), Record(2), 101, 3, 101, Record(2), Record(2)},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / "Best.dat";
        // Overwrites the previous case's working file at the same path.
        WriteFile(path, c.working);
        SharedKeptCopy kept(c.kept, c.refusal);
        int raised = 0;
        try {
            StoreBestScore(path, c.stored);
        } catch (const EInOutError& e) {
            raised = e.ErrorCode();
        }
        EXPECT_EQ(raised, c.raised);
        EXPECT_EQ(kept.kept, c.keptAfter);
        EXPECT_EQ(Content(path), c.workingAfter);
        EXPECT_TRUE(LeftoverTemporaries(dir.Path()).empty());
    }
}

TEST(FileSync, AProfileWriteTheKeptCopyRefusesFailsAndKeepsTheFile)
{
    TempDir dir;
    const std::string path = dir / "zimbrot.ini";
    WriteFile(path, "[Bounds]\nForm1.Bounds=0,1\n");
    FakeSync sync(5);
    // A profile write reports the refusal by returning false rather than throwing. Both the raw
    // file and a read through the profile API still show the old value.
    EXPECT_FALSE(WritePrivateProfileString("Bounds", "Form1.Bounds", "2,3", path));
    EXPECT_EQ(ReadFile(path), "[Bounds]\nForm1.Bounds=0,1\n");
    EXPECT_EQ(GetPrivateProfileString("Bounds", "Form1.Bounds", "", path), "0,1");
}

TEST(FileSync, AFailedReplaceAsksNothing)
{
    TempDir dir;
    FakeSync sync(0);
    // The parent directory does not exist, so the replace fails before anything is written and the
    // hook is never asked.
    const std::string path = dir.File("missing/Best.dat");
    EXPECT_THROW(ReplaceFileContent(path, "x", 1, TReplaceWay::InPlaceAllowed), EInOutError);
    EXPECT_TRUE(sync.asked.empty());
}

TEST(FileSync, StorageRefusalsHaveTheDiskCodes)
{
    const struct {
        const char* name;
        int code;
    } cases[] = {
        {"QuotaExceededError", 101}, {"NS_ERROR_DOM_QUOTA_REACHED", 101},
        {"SecurityError", 5},        {"InvalidStateError", 5},
        {"NotAllowedError", 5},      {"", 5},
    };
    // Only the two quota names map to 101. Every other name, the empty one included, gives 5.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StorageRefusalCode(c.name), c.code);
    }
}

}  // namespace
