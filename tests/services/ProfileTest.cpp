/*
 * Checks the profile reader and writer against real files in a fresh TempDir. Most tests are
 * tables: each case writes an INI text, calls GetPrivateProfileString or
 * WritePrivateProfileString, and compares the returned value or the file's exact bytes afterwards.
 * The writer tests also compare stat results before and after a call: the inode shows whether the
 * file was replaced by a new one, and the mode shows whether its permissions were kept. Cases that
 * need another user run through RunAsNobody or an AsUser command and are skipped without root.
 */
#include "platform/services/Profile.h"
#include "tests/support/RunAs.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

namespace {

// One lookup; the sentinel "<default>" is turned into "dflt", the default the call passes, so an
// empty expected value stays distinct from a missed key.
struct ReadCase {
    const char* name;
    std::string file;
    const char* section;
    const char* key;
    std::string expected;  // "<default>" when the default must come back
};

TEST(Profile, ReadsByTheProfileRules)
{
    // Only the first section with a matching name is searched, and the first matching key wins.
    // Names match without regard to case. Blanks are trimmed, and one pair of matching outer
    // quotes is stripped. Values are cut to 1023 characters.
    const ReadCase cases[] = {
        {"plain", "[Bounds]\nForm1.Bounds=0,1,2\n", "Bounds", "Form1.Bounds", "0,1,2"},
        {"names without case", "[bOUNDS]\nform1.BOUNDS=x\n", "Bounds", "Form1.Bounds", "x"},
        {"first of two keys", "[S]\nk=first\nK=second\n", "S", "k", "first"},
        {"first of two sections", "[S]\na=1\n[s]\nb=2\n", "S", "b", "<default>"},
        {"blanks around", "  [ S ]  \n \t k \t=  v w \t \n", "S", "k", "v w"},
        {"double quotes", "[S]\nk= \"a, b\" \n", "S", "k", "a, b"},
        {"single quotes", "[S]\nk='a'\n", "S", "k", "a"},
        {"unmatched quotes", "[S]\nk=\"a'\n", "S", "k", "\"a'"},
        {"lone quote", "[S]\nk=\"\n", "S", "k", "\""},
        {"empty quotes", "[S]\nk=\"\"\n", "S", "k", ""},
        {"inner quotes kept", "[S]\nk=a\"b\"\n", "S", "k", "a\"b\""},
        {"empty value", "[S]\nk=\n", "S", "k", ""},
        {"no equals sign", "[S]\nk\nk=later\n", "S", "k", ""},
        {"first equals sign splits", "[S]\nk=a=b\n", "S", "k", "a=b"},
        {"comment is no key", "[S]\n;k=c\nk=v\n", "S", "k", "v"},
        {"comment after header", "[S] ; note\nk=v\n", "S", "k", "v"},
        {"crlf", "[S]\r\nk=v\r\nz=w\r\n", "S", "k", "v"},
        {"no final line end", "[S]\nk=v", "S", "k", "v"},
        {"byte order mark", "\xEF\xBB\xBF[S]\nk=v\n", "S", "k", "v"},
        {"key before any section", "k=v\n[S]\n", "S", "k", "<default>"},
        {"key in another section", "[T]\nk=v\n[S]\nj=1\n", "S", "k", "<default>"},
        {"missing section", "[T]\nk=v\n", "S", "k", "<default>"},
        {"empty file", "", "S", "k", "<default>"},
        {"cut at 1023", "[S]\nk=" + std::string(2000, 'x') + "\n", "S", "k", std::string(1023, 'x')},
        {"exactly 1023", "[S]\nk=" + std::string(1023, 'y') + "\n", "S", "k", std::string(1023, 'y')},
        {"utf-8 kept", "[S]\nk=ｾｰﾌﾞ\n", "S", "k", "ｾｰﾌﾞ"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One path serves every case; WriteFile overwrites the previous case's text.
        std::string path = dir.File("case.ini");
        WriteFile(path, c.file);
        std::string expected = c.expected == "<default>" ? "dflt" : c.expected;
        EXPECT_EQ(GetPrivateProfileString(c.section, c.key, "dflt", path), expected);
    }
}

TEST(Profile, ReadGivesTheDefaultWithoutAReadableFile)
{
    TempDir dir;
    EXPECT_EQ(GetPrivateProfileString("S", "k", "", dir.File("missing.ini")), "");
    EXPECT_EQ(GetPrivateProfileString("S", "k", "d", dir.Path()), "d");  // a folder
    // The default is cut by the same limit: 1500 'd' come back as 1023.
    EXPECT_EQ(GetPrivateProfileString("S", "k", std::string(1500, 'd'), dir.File("missing.ini")),
              std::string(1023, 'd'));
}

struct WriteCase {
    const char* name;
    std::string before;  // "<none>": no file yet
    const char* section;
    const char* key;
    const char* value;
    std::string after;
};

TEST(Profile, WriteChangesOnlyItsOwnLine)
{
    // Only the matched line's value part changes: the spacing before '=' stays, and trailing
    // blanks after the old value go. A new key goes after the section's last key, ahead of blank
    // and comment lines before the next header. New lines use the file's line end.
    const WriteCase cases[] = {
        {"creates the file", "<none>", "Bounds", "Form1.Bounds", "0,1,2", "[Bounds]\nForm1.Bounds=0,1,2\n"},
        {"replaces in place",
         "; top comment\n[Other]\nx=1\n\n[Bounds]\n; why\nForm1.Bounds = old  \nForm2.Bounds=keep\n\n[Last]\ny=2\n",
         "Bounds", "Form1.Bounds", "new",
         "; top comment\n[Other]\nx=1\n\n[Bounds]\n; why\nForm1.Bounds = new\nForm2.Bounds=keep\n\n[Last]\ny=2\n"},
        {"keeps the key's spelling", "[BOUNDS]\nform1.bounds=old\n", "Bounds", "Form1.Bounds", "new",
         "[BOUNDS]\nform1.bounds=new\n"},
        {"first of two keys", "[S]\nk=1\nk=2\n", "S", "k", "3", "[S]\nk=3\nk=2\n"},
        {"first of two sections", "[S]\na=1\n[S]\nk=2\n", "S", "k", "3", "[S]\na=1\nk=3\n[S]\nk=2\n"},
        {"adds after the section's last key", "[S]\na=1\n; about T\n\n[T]\nb=2\n", "S", "k", "v",
         "[S]\na=1\nk=v\n; about T\n\n[T]\nb=2\n"},
        {"adds to an empty section", "[S]\n[T]\n", "S", "k", "v", "[S]\nk=v\n[T]\n"},
        {"adds at an end without line end", "[S]\na=1", "S", "k", "v", "[S]\na=1\nk=v\n"},
        {"adds after a final carriage return", "[S]\na=1\r", "S", "k", "v", "[S]\na=1\r\nk=v\n"},
        {"adds a section", "[T]\nb=2\n", "S", "k", "v", "[T]\nb=2\n[S]\nk=v\n"},
        {"adds a section after no line end", "[T]\nb=2", "S", "k", "v", "[T]\nb=2\n[S]\nk=v\n"},
        {"keeps crlf", "[T]\r\nb=2\r\n[S]\r\nk=old\r\n", "S", "k", "new", "[T]\r\nb=2\r\n[S]\r\nk=new\r\n"},
        {"new lines in crlf", "[T]\r\nb=2\r\n", "S", "k", "v", "[T]\r\nb=2\r\n[S]\r\nk=v\r\n"},
        {"key without equals sign", "[S]\n k \n", "S", "k", "v", "[S]\n k=v\n"},
        {"empty value", "[S]\nk=old\n", "S", "k", "", "[S]\nk=\n"},
        {"byte order mark kept", "\xEF\xBB\xBF[S]\nk=1\n", "S", "k", "2", "\xEF\xBB\xBF[S]\nk=2\n"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.File("case.ini");
        // Removed first, because the previous case left a file behind.
        std::filesystem::remove(path);
        if (c.before != "<none>")
            WriteFile(path, c.before);
        ASSERT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, path));
        EXPECT_EQ(ReadFile(path), c.after);
        // Each write must also read back as the value just written.
        EXPECT_EQ(GetPrivateProfileString(c.section, c.key, "dflt", path), c.value);
    }
}

TEST(Profile, WriteRefusesWhatWouldNotReadBackAsOneLine)
{
    const struct {
        const char* section;
        const char* key;
        std::string value;
    } cases[] = {
        {"S", "k", "a\nb"}, {"S", "k", "a\rb"}, {"S", "k", std::string("a\0b", 3)},
        {"S]", "k", "v"},   {"S", "k=j", "v"},  {"S\n", "k", "v"},
        {"", "k", "v"},     {"S", "", "v"},     {"S", ";k", "v"},
        {"S", "[k", "v"},
    };
    TempDir dir;
    std::string path = dir.File("case.ini");
    WriteFile(path, "[S]\nk=old\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, path));
        // A refused write leaves the file byte for byte as it was.
        EXPECT_EQ(ReadFile(path), "[S]\nk=old\n");
    }
}

TEST(Profile, FailedWriteReportsFalseAndLeavesTheOldFile)
{
    TempDir dir;
    // No root is needed for these: a missing folder, a folder given as the file, and an empty
    // path.
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", dir.File("no-such-folder/x.ini")));
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", dir.Path()));
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", ""));

    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    // A folder the writer may not create files in: the old file stays, and nothing is left over.
    std::string path = dir.File("x.ini");
    WriteFile(path, "[S]\nk=old\n");
    ::chmod(path.c_str(), 0666);
    // Nobody cannot create the temporary file in the folder, so the write fails. The count of one
    // entry shows no temporary file was left beside x.ini.
    EXPECT_EQ(RunAsNobody([&] { return WritePrivateProfileString("S", "k", "new", path); }), false);
    EXPECT_EQ(ReadFile(path), "[S]\nk=old\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);

    // A file the writer may not read is not replaced by one that holds only its key.
    std::string locked = dir.File("locked.ini");
    WriteFile(locked, "[T]\nsecret=1\n");
    ::chmod(locked.c_str(), 0600);
    ::chmod(dir.Path().c_str(), 0777);
    EXPECT_EQ(RunAsNobody([&] { return WritePrivateProfileString("S", "k", "new", locked); }), false);
    EXPECT_EQ(ReadFile(locked), "[T]\nsecret=1\n");
}

// Runs `command` through the shell; the first line it printed.
std::string FirstLineOf(const std::string& command)
{
    std::string line;
    // If popen fails, or the command prints nothing, the result is an empty string. fgets keeps at
    // most 255 characters.
    if (FILE* out = ::popen(command.c_str(), "r")) {
        char buffer[256];
        if (std::fgets(buffer, sizeof buffer, out) != nullptr)
            line = buffer;
        ::pclose(out);
    }
    return line.substr(0, line.find('\n'));
}

std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

bool SetImmutable(const std::string& path, bool on)
{
    // Errors from chattr are hidden. The result is true only when the command exits with status 0,
    // which fails on file systems without the flag.
    return std::system(("chattr " + std::string(on ? "+i " : "-i ") + Quoted(path) + " 2>/dev/null").c_str()) == 0;
}

// A file that may not be written is refused, though its folder would take a new file that could
// be renamed over it; it keeps its bytes, and nothing is left beside it. So with nothing new.
TEST(Profile, WriteRefusesAFileThatMayNotBeWritten)
{
    enum class Means { ReadOnlyAsAnotherUser, ReadOnlyAsSelf, Immutable };
    const struct {
        const char* name;
        Means means;
    } cases[] = {
        {"mode 444, written by another user", Means::ReadOnlyAsAnotherUser},
        {"mode 444", Means::ReadOnlyAsSelf},
        {"chattr +i", Means::Immutable},
    };
    const bool root = ::geteuid() == 0;
    for (const auto& c : cases) {
        // "old" is the value already there, and it must still be reported as false. An unchanged
        // value on a file that may not be written is a refusal, not a success.
        for (const char* value : {"new", "old"}) {
            SCOPED_TRACE(std::string(c.name) + ", value " + value);
            if (root == (c.means == Means::ReadOnlyAsSelf))
                continue;  // permission bits refuse nothing to root; only root can do the others
            if (c.means == Means::ReadOnlyAsAnotherUser && !CanRunAsAnotherUser())
                continue;
            TempDir dir;
            ::chmod(dir.Path().c_str(), 0777);  // the folder is not what refuses
            const std::string path = dir.File("zimbrot.ini");
            WriteFile(path, "[S]\nk=old\n");
            ::chmod(path.c_str(), 0444);
            struct stat before {};
            ASSERT_EQ(::stat(path.c_str(), &before), 0);
            std::string written;
            switch (c.means) {
            case Means::ReadOnlyAsAnotherUser: {
                const ReachableCopy writer(PROFILE_ONCE);
                // The copied program at writer.Path() runs as another user. It takes path,
                // section, key and value, and the first line it prints is compared with "false".
                written = FirstLineOf(AsUser() + " " + Quoted(writer.Path()) + " " + Quoted(path) + " S k " + value);
                break;
            }
            case Means::Immutable:
                if (!SetImmutable(path, true)) {
                    std::printf("skipped: this file system takes no immutable flag\n");
                    // The continue skips every check for this case.
                    continue;
                }
                // After the flag is set, the write runs in this process just like the mode-444
                // case.
                [[fallthrough]];
            case Means::ReadOnlyAsSelf:
                written = WritePrivateProfileString("S", "k", value, path) ? "true" : "false";
                // Clears the flag so the folder can be removed. For the mode-444 case chattr fails
                // quietly and nothing changes.
                SetImmutable(path, false);
                break;
            }
            EXPECT_EQ(written, "false");
            EXPECT_EQ(ReadFile(path), "[S]\nk=old\n");
            struct stat after {};
            ASSERT_EQ(::stat(path.c_str(), &after), 0);
            // An equal inode shows the file was not replaced by renaming a new one over it.
            EXPECT_EQ(after.st_ino, before.st_ino) << "replaced by a new file";
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
        }
    }
}

TEST(Profile, WriteKeepsTheMode)
{
    TempDir dir;
    std::string path = dir.File("x.ini");
    WriteFile(path, "[S]\nk=old\n");
    ::chmod(path.c_str(), 0640);
    // The write replaces the file, so the 0640 mode must be carried over to the new one.
    ASSERT_TRUE(WritePrivateProfileString("S", "k", "new", path));
    EXPECT_EQ(ReadFile(path), "[S]\nk=new\n");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A symbolic link stays a link, and the file it names is written, whether it is there or not.
TEST(Profile, WriteGoesThroughSymbolicLinks)
{
    const struct {
        const char* name;
        std::vector<std::pair<const char*, const char*>> links;  // name, what it points to
        bool targetExists;
        bool absolute;  // the first link names its target by full path
        const char* target;
        bool written;
    } cases[] = {
        {"relative link", {{"link.ini", "real/x.ini"}}, true, false, "real/x.ini", true},
        {"absolute link", {{"link.ini", "real/x.ini"}}, true, true, "real/x.ini", true},
        {"link to a link", {{"link.ini", "hop.ini"}, {"hop.ini", "real/x.ini"}}, true, false, "real/x.ini", true},
        {"dangling link: its target is made", {{"link.ini", "real/x.ini"}}, false, false, "real/x.ini", true},
        {"dangling absolute link", {{"link.ini", "real/x.ini"}}, false, true, "real/x.ini", true},
        {"dangling link into a missing folder", {{"link.ini", "gone/x.ini"}}, false, false, "gone/x.ini", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::filesystem::create_directory(dir.File("real"));
        if (c.targetExists)
            WriteFile(dir.File(c.target), "[S]\nk=old\n");
        for (std::size_t i = 0; i < c.links.size(); ++i) {
            // Only the first link is made absolute; any later hop stays relative to the folder.
            const std::string pointsTo = c.absolute && i == 0 ? dir.File(c.links[i].second) : c.links[i].second;
            std::filesystem::create_symlink(pointsTo, dir.File(c.links[i].first));
        }
        // "gone" is never made, so the dangling link's target cannot be created and the write
        // reports false.
        EXPECT_EQ(WritePrivateProfileString("S", "k", "new", dir.File("link.ini")), c.written);
        for (const auto& link : c.links)
            EXPECT_TRUE(std::filesystem::is_symlink(dir.File(link.first))) << link.first;
        if (c.written) {
            EXPECT_EQ(ReadFile(dir.File(c.target)), "[S]\nk=new\n");
            // Reading through the link must give the value the write put behind it.
            EXPECT_EQ(GetPrivateProfileString("S", "k", "", dir.File("link.ini")), "new");
        } else {
            EXPECT_FALSE(std::filesystem::exists(dir.File(c.target)));
        }
    }
}

// Nothing new to keep (a window closed where it opened): the file is neither replaced nor
// written; a new value replaces it.
TEST(Profile, WriteOfTheValueAlreadyThereLeavesTheFileAlone)
{
    TempDir dir;
    const std::string path = dir.File("x.ini");
    WriteFile(path, "[S]\nk=v\n");
    const timespec longAgo[2] = {{1000000000, 0}, {1000000000, 0}};
    // Both times are set far in the past. A rewrite within the same second would then still show
    // up as a changed mtime.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), longAgo, 0), 0);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    ASSERT_TRUE(WritePrivateProfileString("S", "k", "v", path));
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);

    ASSERT_TRUE(WritePrivateProfileString("S", "k", "w", path));
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // A new value means the file is replaced by a new one, so the inode differs.
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(ReadFile(path), "[S]\nk=w\n");
}

// Temporary files of a writer killed before its rename go, by the same rule as the best-score
// file's; a file of the user's that only looks like one stays.
TEST(Profile, WriteRemovesWhatAKilledWriterLeftBehind)
{
    TempDir dir;
    // A process number no process can have, and our own, which is alive.
    const std::string stale = dir.File(".x.ini.zimbrot-tmp-2147483647-00000000000000a1");
    const std::string live = dir.File(".x.ini.zimbrot-tmp-" + std::to_string(::getpid()) + "-00000000000000a1");
    // This temporary belongs to y.ini, not to the file being written, so it is left alone even
    // though its process is dead.
    const std::string other = dir.File(".y.ini.zimbrot-tmp-2147483647-00000000000000a1");
    const std::string users = dir.File(".x.ini.2147483647.bak");  // what an older version removed
    for (const auto& path : {stale, live, other, users})
        WriteFile(path, "[S]\nk=half");
    ASSERT_TRUE(WritePrivateProfileString("S", "k", "v", dir.File("x.ini")));
    EXPECT_FALSE(std::filesystem::exists(stale));
    // Its process is this test, which is alive, so it may still be in use and stays.
    EXPECT_TRUE(std::filesystem::exists(live));
    EXPECT_TRUE(std::filesystem::exists(other));
    EXPECT_TRUE(std::filesystem::exists(users));
}

TEST(Profile, NewFileFollowsTheUmask)
{
    TempDir dir;
    // A new file is made with the umask applied: 0666 with 027 masked off gives 0640.
    mode_t old = ::umask(027);
    bool written = WritePrivateProfileString("S", "k", "v", dir.File("x.ini"));
    ::umask(old);
    ASSERT_TRUE(written);
    struct stat st {};
    ASSERT_EQ(::stat(dir.File("x.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

}  // namespace
