#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/services/Files.h"

// What ReplaceFileContent's POSIX and Windows code share: the names of the temporary files it
// makes beside a file, so that both recognise the same leftovers, and when a replace has
// nothing new to keep.

// A fresh name for a replacement of `base` made by process `pid`.
std::string ReplacementName(const std::string& base, long long pid);

// The process that made a replacement file, from its name; 0 if the name is not one. Only the
// exact form ReplacementName makes counts, so that no file of the user's is ever taken for one.
long long ReplacementOwner(const std::string& name, const std::string& baseName);

// True when replacing a file that holds `old` (read only when it has the new content's length)
// with `size` bytes at `data` would keep nothing new: the same bytes, or ones `keepOld` keeps.
bool NothingNewToKeep(const std::optional<std::string>& old, const void* data, std::size_t size,
                      const TKeepOld& keepOld);
