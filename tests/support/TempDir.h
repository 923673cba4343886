#pragma once

#include <string>
#include <vector>

// A fresh directory under the temporary folder, which every user may enter (for the tests that
// run something as another user), removed with everything in it at the end: mounts, immutable
// flags and read-only files are undone first.
class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    // UTF-8, with the system's own separator.
    const std::string& Path() const { return path_; }
    // The full path of `name` inside.
    std::string File(const std::string& name) const;
    std::string operator/(const std::string& name) const { return File(name); }

    // POSIX only. Mounts `source` (a tmpfs when "tmpfs") at `name` with `options`; false if this
    // machine does not let us mount.
    bool Mount(const std::string& name, const std::string& type, const std::string& options,
               const std::string& source = "none");
    bool BindMount(const std::string& source, const std::string& name, bool readOnly);

private:
    // Takes back the mounts and immutable flags that would keep the folder from going.
    void Release();

    std::string path_;
    std::vector<std::string> mounts_;
};

// The temporary folder, or /tmp when the temporary folder lies where other users cannot reach.
std::string ReachableTempRoot();
