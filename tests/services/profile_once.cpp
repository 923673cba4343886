// One profile write as its own process, so that tests can run it as another user:
//   profile_once FILE SECTION KEY VALUE    prints "true" or "false", what the write gave
#include <cstdio>

#include "platform/services/Profile.h"

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: profile_once FILE SECTION KEY VALUE\n");
        return 2;
    }
    std::puts(WritePrivateProfileString(argv[2], argv[3], argv[4], argv[1]) ? "true" : "false");
    return 0;
}
