#include "tests/support/TempDir.h"

#include "tests/support/TestFiles.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// Random enough that suites running side by side never pick the same name; the creation itself
// settles a clash, since it fails on a name that is there.
std::string RandomName()
{
    static std::atomic<unsigned> count{0};
    std::random_device device;
    std::seed_seq seed{device(), device(), static_cast<unsigned>(count++),
                       static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count())};
    std::mt19937_64 random(seed);
    char name[32];
    std::snprintf(name, sizeof name, "zimbrot-test-%016llx", static_cast<unsigned long long>(random()));
    return name;
}

}  // namespace

TempDir::TempDir()
{
    const fs::path root = NativePath(ReachableTempRoot());
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        const fs::path candidate = root / RandomName();
        std::error_code ec;
        if (fs::create_directory(candidate, ec))
            path_ = Utf8Of(candidate);
        else if (ec)
            throw std::runtime_error("cannot make a folder in " + ReachableTempRoot() + ": " + ec.message());
    }
    if (path_.empty())
        throw std::runtime_error("no free folder name in " + ReachableTempRoot());
    fs::permissions(NativePath(path_), fs::perms(0755), fs::perm_options::replace);
}

TempDir::~TempDir()
{
    Release();
    // Write access for the owner throughout: a read-only file cannot be deleted on Windows, and
    // a folder without it cannot be emptied anywhere. Links are left alone, not followed.
    const fs::path top = NativePath(path_);
    std::error_code ignored;
    fs::permissions(top, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto it = fs::recursive_directory_iterator(top, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
        if (!it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(top, ignored);
}

std::string TempDir::File(const std::string& name) const
{
    return path_ + static_cast<char>(fs::path::preferred_separator) + name;
}
