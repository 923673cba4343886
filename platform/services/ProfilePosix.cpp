// The profile functions on POSIX files: our own reader, and a writer that replaces the whole file.
#include "platform/services/Profile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/core/Exception.h"
#include "platform/services/Files.h"

namespace {

// Reads a whole file. Distinguishes a missing file (empty text, `exists` false) from one that
// cannot be read.
bool ReadWholeFile(const std::string& path, std::string& text, bool& exists)
{
    text.clear();
    exists = false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    exists = true;
    char buffer[8192];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

}  // namespace

std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                    const std::string& path)
{
    std::string text;
    bool exists = false;
    if (ReadWholeFile(path, text, exists) && exists)
        if (auto value = profile_text::Find(text, section, key))
            return *value;
    return std::string(defaultValue.substr(0, kProfileValueMax));
}

bool WritePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                               const std::string& path)
{
    if (path.empty())
        return false;
    std::string text;
    bool exists = false;
    // A file that exists but cannot be read must not be replaced by one holding only this key.
    if (!ReadWholeFile(path, text, exists))
        return false;
    auto updated = profile_text::Write(text, section, key, value);
    if (!updated)
        return false;
    try {
        // A text file of another length must never be written over in place: a crash half-way
        // would leave the new lines followed by a piece of the old ones.
        ReplaceFileContent(path, updated->data(), updated->size(), TReplaceWay::RenameOnly);
    } catch (const EInOutError&) {
        return false;
    }
    return true;
}
