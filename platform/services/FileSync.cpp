#include "platform/services/FileSync.h"

#include "platform/core/Exception.h"
#include "platform/services/InOutCodes.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>

namespace {

std::mutex hookMutex;
TFileSync fileSync;

TFileSync CurrentSync()
{
    std::lock_guard lock(hookMutex);
    return fileSync;
}

std::optional<std::string> ContentOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

void SetFileSyncHook(TFileSync sync)
{
    std::lock_guard lock(hookMutex);
    fileSync = std::move(sync);
}

void ReplaceThenSync(const std::string& path, const std::function<void()>& replace,
                     const std::function<void(std::string_view old)>& restore)
{
    TFileSync sync = CurrentSync();
    if (!sync)
        return replace();
    const std::optional<std::string> before = ContentOf(path);
    replace();
    // The same bytes, or old ones a rule kept: the kept copy already holds them.
    if (ContentOf(path) == before)
        return;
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
