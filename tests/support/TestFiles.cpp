/*
 * Reads and writes whole files through NativePath, which hands the UTF-8 string to
 * std::filesystem::path as char8_t so non-ASCII names survive on every platform; Utf8Of goes back
 * the other way. LeftoverTemporaries lists the entries of a folder that IsReplacementName accepts
 * for a given target.
 */
#include "tests/support/TestFiles.h"

#include "platform/services/Files.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

fs::path NativePath(const std::string& utf8)
{
    // Copying the bytes into a std::u8string makes the path read them as UTF-8 rather than in the
    // narrow locale's encoding.
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Of(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

void WriteBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(NativePath(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // One check after the write catches both a file that would not open and a short write.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::optional<Bytes> ReadBytes(const std::string& path)
{
    std::ifstream in(NativePath(path), std::ios::binary);
    if (!in)
        return std::nullopt;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes LittleEndian(std::int32_t value)
{
    auto bits = static_cast<std::uint32_t>(value);
    return {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
            static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
}

std::string ReadFile(const std::string& path)
{
    // A file that cannot be opened gives an empty string, as the header promises.
    std::ifstream in(NativePath(path), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(NativePath(path), std::ios::binary | std::ios::trunc);
    // No error is reported here; a test that needs to know reads the file back.
    out << text;
}

std::vector<std::string> LeftoverTemporaries(const std::string& dir, const std::string& target)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(NativePath(dir))) {
        // The name goes back to UTF-8 so that IsReplacementName compares it in the same encoding
        // as target.
        std::string name = Utf8Of(entry.path().filename());
        if (IsReplacementName(name, target))
            names.push_back(name);
    }
    return names;
}
