#pragma once

#include <string>

// The names of the temporary files ReplaceFileContent makes beside a file, shared by the POSIX
// and the Windows file code so that both recognise the same leftovers.

// A fresh name for a replacement of `base` made by process `pid`.
std::string ReplacementName(const std::string& base, long long pid);

// The process that made a replacement file, from its name; 0 if the name is not one. Only the
// exact form ReplacementName makes counts, so that no file of the user's is ever taken for one.
long long ReplacementOwner(const std::string& name, const std::string& baseName);
