// The program's own file (Files.h) on a page, where the program is no file: it is named "zimbrot"
// in its working folder, which holds the page's files (the web backend's MountWebStorage makes it
// "/zimbrot"), so that its placement file's place is the desktop's, beside the program.
#include "platform/services/Files.h"

#include <unistd.h>

std::string ExecutablePath()
{
    char folder[4096];
    if (::getcwd(folder, sizeof folder) == nullptr)
        return {};
    const std::string path = folder;
    return path == "/" ? "/zimbrot" : path + "/zimbrot";
}
