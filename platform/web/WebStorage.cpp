#include "platform/web/WebStorage.h"

#include "platform/services/FileSync.h"

#include <emscripten/emscripten.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

// The files are kept in localStorage, one key a file ("zimbrot:" and the file's name, its bytes
// in base64), rather than in IndexedDB through Emscripten's IDBFS. localStorage answers at once:
// a store learns whether it was kept before it returns, as a file write does, with no wait for the
// message loop to unwind and no run dependency before main. And the IDBFS of this toolchain loses
// the very errors the player must hear of: its handlers read `this.error` inside arrow functions
// (always undefined), a transaction that aborts on a full quota never calls back, and a page
// without IndexedDB aborts the whole program on an assertion. The two files are a few hundred
// bytes, far inside any localStorage quota.

// The page's half is zimbrot.storage (WebStorage.js); names, bytes and errors cross as views of
// the program's memory.
// clang-format off
EM_JS(int, zimbrot_storage_names, (char* out, int size), {
    return zimbrot.storage.names(HEAPU8.subarray(out, out + size));
});
EM_JS(int, zimbrot_storage_kept, (const char* name, unsigned char* bytes, int size), {
    return zimbrot.storage.kept(UTF8ToString(name), HEAPU8.subarray(bytes, bytes + size));
});
EM_JS(int, zimbrot_storage_keep, (const char* name, const unsigned char* bytes, int size, int onlyNew, char* error,
                                  int errorSize), {
    return zimbrot.storage.keep(UTF8ToString(name), size < 0 ? null : HEAPU8.subarray(bytes, bytes + size),
                                onlyNew != 0, HEAPU8.subarray(error, error + errorSize)) ? 0 : 1;
});
EM_JS(void, zimbrot_storage_persist, (), { zimbrot.storage.persist(); });
// clang-format on

namespace {

constexpr const char* kBestFile = "Best.dat";

// The folder's own file for `path`, by name; empty for a file elsewhere, which is not kept.
std::string KeptName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    char real[PATH_MAX];
    if (name.empty() || realpath(folder.c_str(), real) == nullptr || std::string(real) != kWebStorageFolder)
        return {};
    return name;
}

// The whole of the file at `path`; none when it cannot be read (gone).
std::optional<std::string> ReadWhole(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return std::nullopt;
    std::string bytes;
    char chunk[4096];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.append(chunk, n);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        return std::nullopt;
    return bytes;
}

void WriteWhole(const std::string& path, const std::string& bytes)
{
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

// What the storage keeps under `name` at this moment; none when nothing is or it cannot be read.
std::optional<std::string> KeptUnder(const std::string& name)
{
    std::string bytes(16, '\0');
    int size = zimbrot_storage_kept(name.c_str(), reinterpret_cast<unsigned char*>(bytes.data()),
                                    static_cast<int>(bytes.size()));
    if (size > static_cast<int>(bytes.size())) {
        bytes.resize(static_cast<std::size_t>(size));
        size = zimbrot_storage_kept(name.c_str(), reinterpret_cast<unsigned char*>(bytes.data()), size);
    }
    if (size < 0 || size > static_cast<int>(bytes.size()))
        return std::nullopt;
    bytes.resize(static_cast<std::size_t>(size));
    return bytes;
}

// The names the storage keeps files under.
std::vector<std::string> KeptNames()
{
    std::string joined(256, '\0');
    int size = zimbrot_storage_names(joined.data(), static_cast<int>(joined.size()));
    if (size >= static_cast<int>(joined.size())) {
        joined.resize(static_cast<std::size_t>(size) + 1);
        size = zimbrot_storage_names(joined.data(), static_cast<int>(joined.size()));
    }
    std::vector<std::string> names;
    if (size <= 0 || size >= static_cast<int>(joined.size()))
        return names;
    joined.resize(static_cast<std::size_t>(size));
    for (std::size_t begin = 0; begin <= joined.size();) {
        const std::size_t end = std::min(joined.find('/', begin), joined.size());
        names.push_back(joined.substr(begin, end - begin));
        begin = end + 1;
    }
    return names;
}

int Keep(const std::string& path, bool onlyNew)
{
    const std::string name = KeptName(path);
    if (name.empty())
        return 0;
    const std::optional<std::string> bytes = ReadWhole(path);
    char error[64] = {};
    if (zimbrot_storage_keep(name.c_str(), bytes ? reinterpret_cast<const unsigned char*>(bytes->data()) : nullptr,
                             bytes ? static_cast<int>(bytes->size()) : -1, onlyNew ? 1 : 0, error, sizeof error) != 0)
        return StorageRefusalCode(error);
    if (!onlyNew && name == kBestFile)
        zimbrot_storage_persist();
    return 0;
}

int KeepInStorage(const std::string& path)
{
    return Keep(path, false);
}

std::optional<std::string> KeptInStorage(const std::string& path)
{
    const std::string name = KeptName(path);
    if (name.empty())
        return std::nullopt;
    return KeptUnder(name);
}

}  // namespace

void MountWebStorage()
{
    mkdir(kWebStorageFolder, 0777);
    // Storage that is forbidden, missing or holds a value that is not ours reads as no file.
    for (const std::string& name : KeptNames())
        if (std::optional<std::string> bytes = KeptUnder(name))
            WriteWhole(std::string(kWebStorageFolder) + "/" + name, *bytes);
    chdir(kWebStorageFolder);
    // What the installed package's launcher does: a first start finds a best count of zero rather
    // than a missing file. Kept only once a store, or the end, carries it.
    if (access(kBestFile, F_OK) != 0)
        if (std::FILE* file = std::fopen(kBestFile, "wb")) {
            const unsigned char zero[4] = {};
            std::fwrite(zero, 1, sizeof zero, file);
            std::fclose(file);
        }
    SetFileSyncHook(KeepInStorage, KeptInStorage);
}

void SyncWebStorage()
{
    DIR* dir = opendir(kWebStorageFolder);
    if (dir == nullptr)
        return;
    while (dirent* entry = readdir(dir)) {
        // ".", ".." and what an interrupted store left behind.
        if (entry->d_name[0] == '.')
            continue;
        const std::string path = std::string(kWebStorageFolder) + "/" + entry->d_name;
        struct stat st {};
        // Every store has already reached the storage; what is left is a file no store wrote
        // (a first visit's zero). Written over what is kept, a working copy could lower a record
        // another tab has stored since.
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            Keep(path, true);
    }
    closedir(dir);
}
