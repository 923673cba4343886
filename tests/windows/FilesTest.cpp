// The best-score file and the placement file on Windows' own calls: the error codes the player
// sees are the system's (2, 3, 5, 32) and the runtime's (100), and a store replaces the record
// whole, also where another program keeps the file open.

#include "platform/services/Files.h"
#include "platform/core/WideText.h"
#include "platform/services/Profile.h"

#include <windows.h>
#undef GetPrivateProfileString
#undef WritePrivateProfileString

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

// Fixture that gives each test its own empty folder under the system's temp folder. The folder is
// named from the process id and the test name, so separate tests never share files. TearDown
// empties the folder and removes it.
class WinFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        wchar_t base[MAX_PATH];
        GetTempPathW(MAX_PATH, base);
        // GetTempPathW's result already ends in a backslash, so the folder name is appended to it
        // directly.
        dir_ = WideToUtf8(base) + "zimbrot-files-" + std::to_string(GetCurrentProcessId()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // ASSERT stops the test here if CreateDirectoryW fails, for example because a folder with
        // the same process id and test name is left from an earlier run.
        ASSERT_TRUE(CreateDirectoryW(Utf8ToWide(dir_).c_str(), nullptr));
    }
    void TearDown() override
    {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW(Utf8ToWide(dir_ + "\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                std::wstring path = Utf8ToWide(dir_) + L"\\" + found.cFileName;
                // Attributes are reset first because DeleteFileW refuses a read-only file, which a
                // test may have left behind.
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(path.c_str());
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        // RemoveDirectoryW succeeds only on an empty folder, so it has to come after the deletion
        // loop.
        RemoveDirectoryW(Utf8ToWide(dir_).c_str());
    }
    std::string File(const std::string& name) const { return dir_ + "\\" + name; }
    void Write(const std::string& path, const std::string& bytes)
    {
        // The path goes through the wide form so that non-ASCII folder names reach the system
        // intact. The temporary stream flushes and closes at the end of the statement, before the
        // code under test opens the file.
        std::ofstream(std::filesystem::path(Utf8ToWide(path)), std::ios::binary) << bytes;
    }
    std::string Read(const std::string& path)
    {
        std::ifstream in(std::filesystem::path(Utf8ToWide(path)), std::ios::binary);
        // Reads the whole file as raw bytes. A file that cannot be opened reads as an empty
        // string.
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Counts the folder's entries other than "." and "..". "." fails the test because its second
    // character is 0, and ".." fails because its second character is a dot. A name like "Best.dat"
    // passes on its first character.
    int Entries()
    {
        int n = 0;
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW(Utf8ToWide(dir_ + "\\*").c_str(), &found);
        do {
            if (found.cFileName[0] != L'.' || (found.cFileName[1] != 0 && found.cFileName[1] != L'.'))
                ++n;
        } while (FindNextFileW(search, &found));
        FindClose(search);
        return n;
    }
    // Opens an existing file for reading and writing with the given share mode, standing in for
    // another program. With share 0, any later open by the code under test meets a sharing
    // violation. The caller must close the returned handle.
    HANDLE Hold(const std::string& path, DWORD share)
    {
        return CreateFileW(Utf8ToWide(path).c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }

    std::string dir_;
};

// Returns the ErrorCode of an EInOutError thrown by body, or 0 if body returns normally. Any other
// exception escapes to gtest and fails the test.
int CodeOf(const std::function<void()>& body)
{
    try {
        body();
    } catch (const EInOutError& e) {
        return e.ErrorCode();
    }
    return 0;
}

// Four bytes, the size of the int32_t read as one record. The explicit length is needed because
// the embedded zero bytes would end a plain C string literal.
const std::string kRecord("\x17\x00\x00\x00", 4);

TEST_F(WinFiles, OpeningForTheReadGivesTheSystemsCodes)
{
    Write(File("short.dat"), "ab");
    Write(File("held.dat"), kRecord);
    // This handle stays open with no sharing until the end of the test, so the "held without
    // sharing" row runs into it.
    HANDLE held = Hold(File("held.dat"), 0);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    const struct {
        const char* what;
        std::string path;
        int code;
    } rows[] = {
        {"missing file", File("Best.dat"), 2},
        {"missing folder", File("no\\Best.dat"), 3},
        {"a folder", dir_, 5},
        {"held without sharing", File("held.dat"), 32},
        {"shorter than a record", File("short.dat"), 100},
    };
    // All rows share one body (open, read one four-byte record, close). So each row's expected
    // code is whichever step throws first for that path.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(CodeOf([&] {
                      TFileHandle file = TFileHandle::OpenExisting(row.path);
                      std::int32_t value = 0;
                      file.ReadRecord(&value, sizeof value);
                      file.Close();
                  }),
                  row.code);
    }
    CloseHandle(held);
}

TEST_F(WinFiles, AStoreReplacesTheRecordWholeOrRefusesWithTheSystemsCode)
{
    Write(File("Best.dat"), "longer old content");
    // The old content is longer than the record. Reading back exactly four bytes therefore shows
    // the file was cut to the record, not just overwritten at its start.
    ReplaceFileContent(File("Best.dat"), kRecord.data(), kRecord.size(), TReplaceWay::InPlaceAllowed);
    EXPECT_EQ(Read(File("Best.dat")), kRecord);
    // Best.dat is the only entry, so any temporary made for the store was either removed or
    // renamed over it.
    EXPECT_EQ(Entries(), 1) << "no temporary file is left behind";

    // Another program that shares reading and writing but not deletion: the record is written
    // where it stands.
    HANDLE shared = Hold(File("Best.dat"), FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_NE(shared, INVALID_HANDLE_VALUE);
    const std::string next("\x2a\x00\x00\x00", 4);
    ReplaceFileContent(File("Best.dat"), next.data(), next.size(), TReplaceWay::InPlaceAllowed);
    CloseHandle(shared);
    EXPECT_EQ(Read(File("Best.dat")), next);
    EXPECT_EQ(Entries(), 1);

    // Share mode 0 now keeps out every other open, so this store must be refused with the
    // sharing-violation code.
    HANDLE held = Hold(File("Best.dat"), 0);
    EXPECT_EQ(CodeOf([&] { ReplaceFileContent(File("Best.dat"), kRecord.data(), 4, TReplaceWay::InPlaceAllowed); }),
              32);
    CloseHandle(held);
    // The folder in this path does not exist, so the store fails with 3.
    EXPECT_EQ(CodeOf([&] { ReplaceFileContent(File("no\\Best.dat"), kRecord.data(), 4, TReplaceWay::InPlaceAllowed); }),
              3);
    // Neither refused store changed the file: it still holds the record from the second store.
    EXPECT_EQ(Read(File("Best.dat")), next);
}

// A folder on a full disk, prepared by the Windows stage (tests/windows/run, as root): it holds a
// Best.dat of 4 bytes and a file that takes the rest of the space.
TEST(WinFilesFullDisk, AStoreOnAFullDiskGivesCode101AndKeepsTheOldRecord)
{
    wchar_t folder[MAX_PATH];
    // GetEnvironmentVariableW returns 0 when the variable is unset, and at least the buffer size
    // when the value does not fit. Both cases skip the test rather than use a cut path.
    const DWORD n = GetEnvironmentVariableW(L"ZIMBROT_FULL_DISK", folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        GTEST_SKIP() << "ZIMBROT_FULL_DISK names no folder on a full disk (tests/windows/run makes one as root)";
    const std::string best = WideToUtf8(folder) + "\\Best.dat";
    auto read = [&] {
        std::ifstream in(std::filesystem::path(Utf8ToWide(best)), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    auto entries = [&] {
        int count = 0;
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((std::wstring(folder) + L"\\*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return -1;
        do {
            const std::wstring name = found.cFileName;
            // The comparison yields a bool, which adds 1 for each name other than the dot entries.
            count += name != L"." && name != L"..";
        } while (FindNextFileW(search, &found));
        FindClose(search);
        return count;
    };
    const std::string old = read();
    // The old record must be four bytes and differ from next. Only then does an unchanged read
    // after a failed store prove the old record survived.
    ASSERT_EQ(old.size(), 4u);
    const int before = entries();
    const std::string next("\x2a\x00\x00\x00", 4);
    ASSERT_NE(old, next);

    // Both ways run against the same full disk. Each must fail with 101, keep the old bytes and
    // leave the entry count unchanged.
    for (TReplaceWay way : {TReplaceWay::InPlaceAllowed, TReplaceWay::RenameOnly}) {
        SCOPED_TRACE(way == TReplaceWay::InPlaceAllowed ? "in place allowed" : "rename only");
        EXPECT_EQ(CodeOf([&] { ReplaceFileContent(best, next.data(), next.size(), way); }), 101);
        EXPECT_EQ(read(), old);
        EXPECT_EQ(entries(), before) << "no temporary file is left behind";
    }
}

TEST_F(WinFiles, TheProfileFunctionsAreTheSystems)
{
    const std::string ini = File("zimbrot.ini");
    // The file does not exist yet, so the default "" comes back.
    EXPECT_EQ(GetPrivateProfileString("Bounds", "Form1.Bounds", "", ini), "");
    ASSERT_TRUE(WritePrivateProfileString("Bounds", "Form1.Bounds", "0,-1,-1,-1,-1,368,229,575,506", ini));
    // The section and key are looked up here in a different case and still match, as the system's
    // profile lookup ignores case.
    EXPECT_EQ(GetPrivateProfileString("bounds", "FORM1.BOUNDS", "", ini), "0,-1,-1,-1,-1,368,229,575,506");
    // A value that holds a line break must be refused rather than written.
    EXPECT_FALSE(WritePrivateProfileString("Bounds", "Form1.Bounds", "two\nlines", ini));
    // A folder where the file should be: the system refuses the write.
    EXPECT_FALSE(WritePrivateProfileString("Bounds", "Form1.Bounds", "1,2,3,4,5,6,7,8,9", dir_));
}

}  // namespace
