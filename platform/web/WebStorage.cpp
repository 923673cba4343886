#include "platform/web/WebStorage.h"

#include "platform/services/FileSync.h"

#include <emscripten/emscripten.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

// The files are kept in localStorage, one key a file ("zimbrot:" and the file's name, its bytes
// in base64), rather than in IndexedDB through Emscripten's IDBFS. localStorage answers at once:
// a store learns whether it was kept before it returns, as a file write does, with no wait for the
// message loop to unwind and no run dependency before main. And the IDBFS of this toolchain loses
// the very errors the player must hear of: its handlers read `this.error` inside arrow functions
// (always undefined), a transaction that aborts on a full quota never calls back, and a page
// without IndexedDB aborts the whole program on an assertion. The two files are a few hundred
// bytes, far inside any localStorage quota.

// Reads every kept file into `folder`. Storage that is forbidden, missing or holds a value that is
// not ours reads as no file.
EM_JS(void, zimbrot_storage_load, (const char* folder), {
    var dir = UTF8ToString(folder);
    var storage;
    try {
        storage = globalThis.localStorage;
    } catch (e) {
        return;
    }
    if (!storage)
        return;
    var names = [];
    try {
        for (var i = 0; i < storage.length; i++) {
            var key = storage.key(i);
            if (key != null && key.indexOf("zimbrot:") == 0)
                names.push(key.substring(8));
        }
    } catch (e) {
        return;
    }
    names.forEach(function(name) {
        if (name == "" || name == "." || name == ".." || name.indexOf("/") >= 0)
            return;
        try {
            var text = atob(storage.getItem("zimbrot:" + name));
            var bytes = new Uint8Array(text.length);
            for (var j = 0; j < text.length; j++)
                bytes[j] = text.charCodeAt(j);
            FS.writeFile(dir + "/" + name, bytes);
        } catch (e) {
        }
    });
});

// Keeps the file at `path` (gone: no longer kept) under `name`; with `onlyNew`, only where nothing
// is kept under that name yet. 0 when kept; otherwise 1, with the name of the storage's error
// written to `error`.
EM_JS(int, zimbrot_storage_keep, (const char* path, const char* name, int onlyNew, char* error, int errorSize), {
    var key = "zimbrot:" + UTF8ToString(name);
    try {
        var storage = globalThis.localStorage;
        if (!storage)
            throw new Error("no localStorage");
        if (onlyNew && storage.getItem(key) != null)
            return 0;
        var bytes = null;
        try {
            bytes = FS.readFile(UTF8ToString(path));
        } catch (e) {
        }
        if (bytes == null) {
            storage.removeItem(key);
        } else {
            var text = "";
            for (var i = 0; i < bytes.length; i++)
                text += String.fromCharCode(bytes[i]);
            storage.setItem(key, btoa(text));
        }
        return 0;
    } catch (e) {
        // Old browsers name a full quota only by its code.
        var errorName = e && (e.code == 22 || e.code == 1014) ? "QuotaExceededError" : String((e && e.name) || "");
        stringToUTF8(errorName, error, errorSize);
        return 1;
    }
});

// What is kept under `name` at this moment, which another tab of the page may have stored: its
// length, with its first `size` bytes copied to `bytes`; -1 when nothing is kept or the storage
// cannot be read.
EM_JS(int, zimbrot_storage_kept, (const char* name, unsigned char* bytes, int size), {
    try {
        var value = globalThis.localStorage.getItem("zimbrot:" + UTF8ToString(name));
        if (value == null)
            return -1;
        var text = atob(value);
        for (var i = 0; i < text.length && i < size; i++)
            HEAPU8[bytes + i] = text.charCodeAt(i);
        return text.length;
    } catch (e) {
        return -1;
    }
});

// A new best count has been kept: the page may ask the browser to keep its storage for good.
EM_JS(void, zimbrot_storage_kept_best, (), {
    if (Module.zw && Module.zw.persist)
        Module.zw.persist();
});

namespace {

constexpr const char* kBestFile = "Best.dat";
constexpr const char* kProgramFile = "/zimbrot/zimbrot";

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

int Keep(const std::string& path, bool onlyNew)
{
    const std::string name = KeptName(path);
    if (name.empty())
        return 0;
    char error[64] = {};
    if (zimbrot_storage_keep(path.c_str(), name.c_str(), onlyNew ? 1 : 0, error, sizeof error) != 0)
        return StorageRefusalCode(error);
    if (!onlyNew && name == kBestFile)
        zimbrot_storage_kept_best();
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

}  // namespace

void MountWebStorage()
{
    mkdir(kWebStorageFolder, 0777);
    zimbrot_storage_load(kWebStorageFolder);
    chdir(kWebStorageFolder);
    // What the installed package's launcher does: a first start finds a best count of zero rather
    // than a missing file. Kept only once a store, or the end, carries it.
    if (access(kBestFile, F_OK) != 0)
        if (std::FILE* file = std::fopen(kBestFile, "wb")) {
            const unsigned char zero[4] = {};
            std::fwrite(zero, 1, sizeof zero, file);
            std::fclose(file);
        }
    // The program's own file, as the kernel shows it on Linux; the placement file goes beside it.
    symlink(kProgramFile, "/proc/self/exe");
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
