#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Whole files read and written for tests, and the shell around them.

using Bytes = std::vector<std::uint8_t>;

void WriteBytes(const std::string& path, const Bytes& bytes);
std::optional<Bytes> ReadBytes(const std::string& path);
Bytes LittleEndian(std::int32_t value);
// The whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);

// Names in `dir` that an atomic replace makes for its temporary file beside `target`.
std::vector<std::string> LeftoverTemporaries(const std::string& dir, const std::string& target = "Best.dat");

// Runs a shell command line; its exit status, or 128 + the signal that ended it.
int Shell(const std::string& commandLine);
std::string ShellQuote(const std::string& text);
bool HaveTool(const std::string& name);
bool IsRoot();
// Sets or clears the immutable flag; false when the file system does not take it.
bool SetImmutable(const std::string& path, bool on);
