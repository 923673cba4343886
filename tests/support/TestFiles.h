#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Whole files read and written for tests, what a test asks of the system about them, and the
// shell around them. Paths are UTF-8, as the game's own file calls take them.

using Bytes = std::vector<std::uint8_t>;

std::filesystem::path NativePath(const std::string& utf8);
std::string Utf8Of(const std::filesystem::path& path);

void WriteBytes(const std::string& path, const Bytes& bytes);
std::optional<Bytes> ReadBytes(const std::string& path);
Bytes LittleEndian(std::int32_t value);
// The whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);

// Names in `dir` that an atomic replace makes for its temporary file beside `target`.
std::vector<std::string> LeftoverTemporaries(const std::string& dir, const std::string& target = "Best.dat");

// The files and other handles this process has open.
int OpenHandleCount();
// The id of a process that is surely running: the parent on POSIX, this one on Windows (where a
// parent's id may already belong to another process or none).
long long RunningProcessId();
// A symbolic link at `link` to `target`; false where the system does not make one.
bool MakeSymlink(const std::string& target, const std::string& link);
// Dates the last write of a file or folder `age` before now.
void SetWrittenAgo(const std::string& path, std::chrono::seconds age);
// The full path of this test program, as the system knows it.
std::string ThisProgram();
// What tells one file from another that later takes its name (the inode, the file index).
std::optional<std::uint64_t> FileId(const std::string& path);
bool IsRoot();
// Sets or clears the immutable flag; false when the file system does not take it (none does on
// Windows).
bool SetImmutable(const std::string& path, bool on);

// POSIX only. Runs a shell command line; its exit status, or 128 + the signal that ended it.
int Shell(const std::string& commandLine);
std::string ShellQuote(const std::string& text);
bool HaveTool(const std::string& name);
