#include "platform/services/FileSync.h"

#include "platform/core/Exception.h"
#include "platform/services/InOutCodes.h"

#include <cstdio>
#include <mutex>
#include <optional>
#include <utility>

namespace {

std::mutex hookMutex;
TFileSync fileSync;
TKeptContent keptContent;

std::pair<TFileSync, TKeptContent> CurrentSync()
{
    std::lock_guard lock(hookMutex);
    return {fileSync, keptContent};
}

// stdio, not streams: streams bring their locales along and add a third to the page's program.
std::optional<std::string> ContentOf(const std::string& path)
{
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr)
        return std::nullopt;
    std::string content;
    char block[4096];
    std::size_t n = 0;
    while ((n = std::fread(block, 1, sizeof block, in)) > 0)
        content.append(block, n);
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed)
        return std::nullopt;
    return content;
}

}  // namespace

void SetFileSyncHook(TFileSync sync, TKeptContent kept)
{
    std::lock_guard lock(hookMutex);
    fileSync = std::move(sync);
    keptContent = std::move(kept);
}

void ReplaceThenSync(const std::string& path, const std::function<void()>& replace,
                     const std::function<void(std::string_view old)>& restore, const TKeepOld& keepOld)
{
    const auto [sync, kept] = CurrentSync();
    if (!sync)
        return replace();
    const std::optional<std::string> before = ContentOf(path);
    replace();
    // The same bytes, or old ones a rule kept: the kept copy already holds them.
    const std::optional<std::string> after = ContentOf(path);
    if (after == before)
        return;
    // The rule compares with what is kept now, not with this copy's working file: another copy
    // may have stored a higher record since, which this one must not lower.
    if (keepOld && kept && after) {
        const std::optional<std::string> held = kept(path);
        if (held && held->size() == after->size() && *held != *after && keepOld(*held)) {
            try {
                restore(*held);
            } catch (const EInOutError&) {
            }
            return;
        }
    }
    const int code = sync(path);
    if (code == 0)
        return;
    // The working copy goes back to what the kept copy still holds, so that the running game and
    // the next start agree; should that fail too, the refusal is still the error to report.
    try {
        if (before)
            restore(*before);
        else
            std::remove(path.c_str());
    } catch (const EInOutError&) {
    }
    throw EInOutError(code);
}

int StorageRefusalCode(std::string_view errorName)
{
    // Firefox before version 63 named a full quota its own way.
    if (errorName == "QuotaExceededError" || errorName == "NS_ERROR_DOM_QUOTA_REACHED")
        return inout_codes::kDiskFull;
    return inout_codes::kAccessDenied;
}
