#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/services/Files.h"

// Where the files the program sees are only a working copy of the place that keeps them (a page's
// files live in memory, kept in the browser's storage for its origin), the backend installs the
// call that carries a finished replacement there. ReplaceFileContent calls it after every store
// that changed the file; a refusal undoes the store, so the working copy keeps the old bytes as
// the kept copy does, and the store fails with the refusal's code.

// Carries the file at `path` to the place that keeps it: 0 when it took, or the Windows-style code
// (Files.h) of its refusal. A path that place does not keep gives 0.
using TFileSync = std::function<int(const std::string& path)>;

// What that place holds for `path` at this moment, which another copy of the program (a second tab
// of the page) may have changed since this one read its working copy: nothing when it holds none or
// cannot be read.
using TKeptContent = std::function<std::optional<std::string>(const std::string& path)>;

// Installs the calls; empty (the default, and every desktop system) when the files are the real
// ones.
void SetFileSyncHook(TFileSync sync, TKeptContent kept = {});

// The store as ReplaceFileContent makes it. `replace` writes the given bytes to `path` as the
// system's own atomic replace does; without a hook it is all there is. With one, the file's
// content before and after tells whether the store changed it; a change the hook refuses is undone
// (the old bytes written back by `replace`, or a new file removed) and raises EInOutError with the
// hook's code. `restore` writes the old bytes without any rule that would keep the new ones.
// `keepOld`, the store's own rule, is asked again of what the kept place holds: bytes it keeps
// (a higher record another copy stored) stay there, the working copy takes them as one shared
// file would hold them, and the store succeeds.
void ReplaceThenSync(const std::string& path, const std::function<void()>& replace,
                     const std::function<void(std::string_view old)>& restore, const TKeepOld& keepOld = {});

// The Windows-style code for a refusal of the browser's storage, by the name of the error it
// raised: a full quota is a full disk (101); anything else (storage forbidden to the page, none
// there at all, a refusal with no name) is access denied (5).
int StorageRefusalCode(std::string_view errorName);
