/*
 * Gives each test a fresh mkdtemp folder under TMPDIR or /tmp, opened to other users, and records
 * its mounts so the destructor can undo them before removing the tree. Around it sit whole-file
 * byte helpers and thin shell wrappers: Shell turns std::system's status into an exit code,
 * ShellQuote makes one shell word, and IsRoot decides whether the destructor clears immutable
 * flags.
 */
#include "tests/support/TestDirectory.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "platform/services/Files.h"

TestDirectory::TestDirectory()
{
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR falls back to /tmp just as an unset one does.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/zim-best-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    // Other users must reach it for the tests that run as nobody.
    chmod(path_.c_str(), 0755);
}

TestDirectory::~TestDirectory()
{
    // Reverse order detaches a mount made inside an earlier one first; MNT_DETACH detaches even a
    // busy mount.
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it)
        umount2(it->c_str(), MNT_DETACH);
    // Only root can clear the immutable flag; chattr's messages are thrown away and its result is
    // not checked.
    if (IsRoot())
        Shell("chattr -R -i " + ShellQuote(path_) + " 2>/dev/null");
    std::error_code ignored;
    // Only the top folder gets owner access added here, so that remove_all can empty it.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

bool TestDirectory::Mount(const std::string& name, const std::string& type, const std::string& options,
                          const std::string& source)
{
    std::string target = *this / name;
    std::filesystem::create_directories(target);
    if (mount(source.c_str(), target.c_str(), type.c_str(), 0, options.c_str()) != 0)
        return false;
    mounts_.push_back(target);
    return true;
}

bool TestDirectory::BindMount(const std::string& source, const std::string& name, bool readOnly)
{
    std::string target = *this / name;
    if (mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return false;
    // Recorded before the remount, so the destructor detaches the bind even when the read-only
    // step fails.
    mounts_.push_back(target);
    // A bind mount takes no read-only flag on its first mount, so read-only needs this second
    // remount.
    if (readOnly && mount(nullptr, target.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        return false;
    return true;
}

void WriteBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::optional<Bytes> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    // istreambuf_iterator reads every byte, whitespace included; an empty file gives empty Bytes,
    // not nothing.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes LittleEndian(std::int32_t value)
{
    // The unsigned cast keeps the shifts well defined: -1 gives FF FF FF FF and 0x01020304 gives
    // 04 03 02 01.
    auto bits = static_cast<std::uint32_t>(value);
    return {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
            static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
}

std::vector<std::string> LeftoverTemporaries(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        if (IsReplacementName(name, "Best.dat"))
            names.push_back(name);
    }
    return names;
}

int Shell(const std::string& commandLine)
{
    int status = std::system(commandLine.c_str());
    if (status == -1)
        return -1;
    // A child killed by signal 9 gives 137, as a shell reports it.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

std::string ShellQuote(const std::string& text)
{
    std::string quoted = "'";
    // Each single quote closes the quoting, adds an escaped quote and reopens it: it's becomes
    // 'it'\''s'.
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

bool HaveTool(const std::string& name)
{
    return Shell("command -v " + name + " >/dev/null 2>&1") == 0;
}

bool IsRoot()
{
    return geteuid() == 0;
}

bool SetImmutable(const std::string& path, bool on)
{
    // True only when chattr exits 0; its messages are discarded.
    return Shell(std::string("chattr ") + (on ? "+i " : "-i ") + ShellQuote(path) + " 2>/dev/null") == 0;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    // A file that cannot be opened gives an empty string.
    text << in.rdbuf();
    return text.str();
}
