// Links in a folder that others may write (sticky and world-writable, like /tmp): a store
// follows one only where the kernel's protected-links rule would, that is when the link belongs
// to whoever follows it or to the folder's owner. Otherwise the store is refused (code 5 for the
// best-score file, false for the placement file) and what the link names stays as it was.
// The replace resolves links itself, so the kernel's own rule never sees them: the test runs
// whatever fs.protected_symlinks says.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "game/BestScoreFile.h"
#include "platform/core/Exception.h"
#include "platform/services/Profile.h"
#include "tests/support/RunAs.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestFiles.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned kRoot = 0;
constexpr unsigned kOther = 1234;  // neither the follower nor any folder's owner

int StoreCode(const std::string& path, std::int32_t value)
{
    try {
        StoreBestScore(path, value);
    } catch (const EInOutError& error) {
        return error.ErrorCode();
    }
    return 0;
}

TEST(PlantedLink, FollowedOnlyWhereTheKernelWould)
{
    if (!IsRoot())
        GTEST_SKIP() << "giving links and folders to other users needs root";
    struct Case {
        const char* what;
        mode_t folderMode;
        unsigned folderOwner;
        unsigned linkOwner;
        bool targetExists;
        bool viaHop;    // reached through a link of the player's own, in a folder of their own
        bool asNobody;  // the store runs as user 65534 rather than root
        bool followed;
    };
    const Case cases[] = {
        {"another user's link in a sticky world-writable folder", 01777, kRoot, kNobody, true, false, false, false},
        {"the same, dangling: nothing is made", 01777, kRoot, kNobody, false, false, false, false},
        {"the same, reached through a link of one's own", 01777, kRoot, kNobody, true, true, false, false},
        {"one's own link there", 01777, kRoot, kRoot, true, false, false, true},
        {"the folder owner's link", 01777, kNobody, kNobody, true, false, false, true},
        {"a folder that is not sticky", 0777, kRoot, kNobody, true, false, false, true},
        {"a sticky folder others cannot write", 01775, kRoot, kNobody, true, false, false, true},
        {"a folder of one's own", 0755, kRoot, kRoot, true, true, false, true},
        {"as nobody: a third user's link", 01777, kRoot, kOther, true, false, true, false},
        {"as nobody: one's own link", 01777, kRoot, kNobody, true, false, true, true},
        {"as nobody: the folder owner's link", 01777, kRoot, kRoot, true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.asNobody && !CanRunAsAnotherUser())
            continue;
        TempDir dir;
        // What the links name, outside the shared folder; writable by whoever stores, so that
        // only the link rule can refuse.
        fs::create_directory(dir / "private");
        const std::string bestTarget = dir / "private/secret.dat";
        const std::string iniTarget = dir / "private/secret.ini";
        if (c.targetExists) {
            WriteBytes(bestTarget, {1, 0, 0, 0});
            WriteFile(iniTarget, "[S]\nk=old\n");
            chmod(bestTarget.c_str(), c.asNobody ? 0666 : 0600);
            chmod(iniTarget.c_str(), c.asNobody ? 0666 : 0600);
        }
        chmod((dir / "private").c_str(), c.asNobody ? 0777 : 0700);

        fs::create_directory(dir / "shared");
        ASSERT_EQ(chown((dir / "shared").c_str(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(chmod((dir / "shared").c_str(), c.folderMode), 0);
        const std::string bestLink = dir / "shared/Best.dat";
        const std::string iniLink = dir / "shared/zimbrot.ini";
        fs::create_symlink(bestTarget, bestLink);
        fs::create_symlink(iniTarget, iniLink);
        ASSERT_EQ(lchown(bestLink.c_str(), c.linkOwner, c.linkOwner), 0);
        ASSERT_EQ(lchown(iniLink.c_str(), c.linkOwner, c.linkOwner), 0);

        std::string bestPath = bestLink;
        std::string iniPath = iniLink;
        if (c.viaHop) {
            fs::create_directory(dir / "mine");
            bestPath = dir / "mine/Best.dat";
            iniPath = dir / "mine/zimbrot.ini";
            fs::create_symlink(bestLink, bestPath);
            fs::create_symlink(iniLink, iniPath);
        }

        int code = -1;
        bool written = false;
        if (c.asNobody) {
            // The child's results come back through a pipe: it may write nothing of ours.
            int results[2];
            ASSERT_EQ(pipe(results), 0);
            const auto ran = RunAsNobody([&] {
                const int got[2] = {StoreCode(bestPath, 23), WritePrivateProfileString("S", "k", "new", iniPath)};
                return write(results[1], got, sizeof got) == static_cast<ssize_t>(sizeof got);
            });
            int got[2] = {-1, -1};
            const bool read = ::read(results[0], got, sizeof got) == static_cast<ssize_t>(sizeof got);
            close(results[0]);
            close(results[1]);
            ASSERT_TRUE(ran && *ran && read);
            code = got[0];
            written = got[1] != 0;
        } else {
            code = StoreCode(bestPath, 23);
            written = WritePrivateProfileString("S", "k", "new", iniPath);
        }

        EXPECT_EQ(code, c.followed ? 0 : 5);
        EXPECT_EQ(written, c.followed);
        EXPECT_TRUE(fs::is_symlink(bestLink));
        EXPECT_TRUE(fs::is_symlink(iniLink));
        if (c.followed) {
            EXPECT_EQ(ReadBytes(bestTarget), LittleEndian(23));
            EXPECT_EQ(ReadFile(iniTarget), "[S]\nk=new\n");
        } else if (c.targetExists) {
            EXPECT_EQ(ReadBytes(bestTarget), LittleEndian(1));
            EXPECT_EQ(ReadFile(iniTarget), "[S]\nk=old\n");
        } else {
            EXPECT_FALSE(fs::exists(bestTarget));
            EXPECT_FALSE(fs::exists(iniTarget));
        }
        EXPECT_TRUE(LeftoverTemporaries(dir / "private", "secret.dat").empty());
        EXPECT_TRUE(LeftoverTemporaries(dir / "shared").empty());
    }
}

}  // namespace
