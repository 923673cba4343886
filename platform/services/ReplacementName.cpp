/*
 * Builds and recognises the names of the temporary files a replace makes beside a file: a dot, the
 * base name, a fixed mark, the making process's id, a dash and 16 lowercase hex digits.
 * ReplacementName makes them; ReplacementOwner parses exactly that shape back to the id, and
 * IsReplacementName tests for it. NothingNewToKeep decides whether a replace would change anything
 * at all.
 */
#include "platform/services/ReplacementName.h"

#include "platform/services/Files.h"

#include <atomic>
#include <cinttypes>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>

namespace {
const char kReplacementMark[] = ".zimbrot-tmp-";
constexpr std::size_t kReplacementNonceDigits = 16;
}  // namespace

std::string ReplacementName(const std::string& base, long long pid)
{
    // A random start keeps clear of leftovers of an earlier process that had the same id.
    static std::atomic<std::uint64_t> count{std::uint64_t{std::random_device{}()} << 32 | std::random_device{}()};
    char nonce[kReplacementNonceDigits + 1];
    // The atomic increment gives each call its own value, even across threads; "%016" PRIx64
    // always prints 16 lowercase digits, the only form ReplacementOwner accepts.
    std::snprintf(nonce, sizeof nonce, "%016" PRIx64, ++count);
    return "." + base + kReplacementMark + std::to_string(pid) + "-" + nonce;
}

long long ReplacementOwner(const std::string& name, const std::string& baseName)
{
    const std::string prefix = "." + baseName + kReplacementMark;
    if (baseName.empty() || name.compare(0, prefix.size(), prefix) != 0)
        return 0;
    const std::string rest = name.substr(prefix.size());
    const auto dash = rest.find('-');
    // The id must be 1 to 10 digits with no leading zero, so "0" and "007" fail; exactly 16
    // characters must follow the dash. For example, "4321-00000000000000ff" has its dash at 4 and
    // a size of 21 = 4 + 1 + 16.
    if (dash == std::string::npos || dash == 0 || dash > 10 || rest[0] == '0' ||
        rest.size() != dash + 1 + kReplacementNonceDigits)
        return 0;
    for (std::size_t i = 0; i < dash; ++i) {
        if (rest[i] < '0' || rest[i] > '9')
            return 0;
    }
    for (std::size_t i = dash + 1; i < rest.size(); ++i) {
        if (!((rest[i] >= '0' && rest[i] <= '9') || (rest[i] >= 'a' && rest[i] <= 'f')))
            return 0;
    }
    // At most 10 digits cannot overflow stoll; ids above INT_MAX count as no owner.
    const long long pid = std::stoll(rest.substr(0, dash));
    return pid <= INT_MAX ? pid : 0;
}

bool IsReplacementName(const std::string& name, const std::string& baseName)
{
    return ReplacementOwner(name, baseName) > 0;
}

bool NothingNewToKeep(const std::optional<std::string>& old, const void* data, std::size_t size,
                      const TKeepOld& keepOld)
{
    // A missing old file, or one of another length, always has something new to take.
    if (!old || old->size() != size)
        return false;
    if (size == 0 || std::memcmp(old->data(), data, size) == 0)
        return true;
    // Same length but different bytes: only a non-empty keepOld can still keep the old.
    return keepOld && keepOld(*old);
}
