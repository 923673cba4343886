#include "platform/services/FileSync.h"
#include "platform/services/Files.h"
#include "platform/services/Profile.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// A kept copy that refuses with `code` (0: takes everything), and the paths it was asked for.
class FakeSync {
public:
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
        std::remove(path.c_str());
        if (c.before)
            WriteFile(path, *c.before);
        FakeSync sync(c.refusal);
        TKeepOld keep;
        if (c.keepOld)
            keep = [](std::string_view) { return true; };
        int raised = 0;
        try {
            ReplaceFileContent(path, c.stored.data(), c.stored.size(), TReplaceWay::InPlaceAllowed, keep);
        } catch (const EInOutError& e) {
            raised = e.ErrorCode();
        }
        EXPECT_EQ(raised, c.raised);
        EXPECT_EQ(sync.asked, c.synced ? std::vector<std::string>{path} : std::vector<std::string>{});
        EXPECT_EQ(Content(path), c.after);
        EXPECT_TRUE(LeftoverTemporaries(dir.Path()).empty());
    }
}

TEST(FileSync, AProfileWriteTheKeptCopyRefusesFailsAndKeepsTheFile)
{
    TempDir dir;
    const std::string path = dir / "zimbrot.ini";
    WriteFile(path, "[Bounds]\nForm1.Bounds=0,1\n");
    FakeSync sync(5);
    EXPECT_FALSE(WritePrivateProfileString("Bounds", "Form1.Bounds", "2,3", path));
    EXPECT_EQ(ReadFile(path), "[Bounds]\nForm1.Bounds=0,1\n");
    EXPECT_EQ(GetPrivateProfileString("Bounds", "Form1.Bounds", "", path), "0,1");
}

TEST(FileSync, AFailedReplaceAsksNothing)
{
    TempDir dir;
    FakeSync sync(0);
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StorageRefusalCode(c.name), c.code);
    }
}

}  // namespace
