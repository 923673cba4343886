// Stores the best count again and again in a fresh folder, as game overs behind the title screen
// do, so that the disk flushes of a store can be counted from outside:
//   strace -f -e trace=fsync,fdatasync -c store_loop 100 same
//   store_loop COUNT same     the same value every time (a best count that did not rise)
//   store_loop COUNT rising   a new value every time
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "game/BestScoreFile.h"
#include "platform/core/Exception.h"
#include "tests/support/TempDir.h"

int main(int argc, char** argv)
{
    if (argc != 3 || (std::strcmp(argv[2], "same") != 0 && std::strcmp(argv[2], "rising") != 0)) {
        std::fprintf(stderr, "usage: store_loop COUNT same|rising\n");
        return 2;
    }
    const int count = std::atoi(argv[1]);
    const bool rising = std::strcmp(argv[2], "rising") == 0;
    TempDir dir;
    const std::string file = dir.File("Best.dat");
    int status = 0;
    const auto start = std::chrono::steady_clock::now();
    try {
        for (int i = 0; i < count; ++i)
            StoreBestScore(file, rising ? i + 1 : 23);
    } catch (const EInOutError& error) {
        std::fprintf(stderr, "EInOutError %d\n", error.ErrorCode());
        status = 1;
    }
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    std::printf("%d stores (%s): %.1f us each\n", count, argv[2], count > 0 ? took.count() / count : 0.0);
    return status;
}
