// The program's own file (Files.h) where Linux tells it: the kernel's link to it.
#include "platform/services/Files.h"

#include <unistd.h>

std::string ExecutablePath()
{
    char path[4096];
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}
