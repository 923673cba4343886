#include "platform/web/WebStorage.h"

#include "platform/services/FileSync.h"

#include <emscripten/emscripten.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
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

// Keeps the file at `path` (gone: no longer kept) under `name`. 0 when kept; otherwise 1, with the
// name of the storage's error written to `error`.
EM_JS(int, zimbrot_storage_keep, (const char* path, const char* name, char* error, int errorSize), {
    var key = "zimbrot:" + UTF8ToString(name);
    try {
        var storage = globalThis.localStorage;
        if (!storage)
            throw new Error("no localStorage");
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

int KeepInStorage(const std::string& path)
{
    const std::string name = KeptName(path);
    if (name.empty())
        return 0;
    char error[64] = {};
    if (zimbrot_storage_keep(path.c_str(), name.c_str(), error, sizeof error) == 0)
        return 0;
    return StorageRefusalCode(error);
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
    SetFileSyncHook(KeepInStorage);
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
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            KeepInStorage(path);
    }
    closedir(dir);
}
