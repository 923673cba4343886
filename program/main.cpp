// Zimbrot: the real window system and sound device, then the program's life on them.

#include "game/Program.h"
#ifdef _WIN32
#include "platform/win32/WasapiAudio.h"
#include "platform/win32/Win32WindowSystem.h"
#elif defined(__EMSCRIPTEN__)
#include "platform/web/WebAudio.h"
#include "platform/web/WebPage.h"
#include "platform/web/WebStorage.h"
#include "platform/web/WebWindowSystem.h"
#else
#include "platform/sdl/SdlAudio.h"
#include "platform/sdl/SdlWindowSystem.h"
#endif

#include <cstdio>
#include <memory>

#ifdef _WIN32
int main()
{
    Win32WindowSystem windows;
    SetWindowSystem(&windows);
    InstallWasapiAudio();
    int exitCode = RunZimbrot();
    SetWindowSystem(nullptr);
    return exitCode;
}
#elif defined(__EMSCRIPTEN__)
int main()
{
    // The runtime's own start has taken main's first task.
    web::YieldDuringStart();
    // The page's storage first: "Best.dat" and the placement file are read while the window is made.
    MountWebStorage();
    web::YieldDuringStart();
    WebWindowSystem windows;
    SetWindowSystem(&windows);
    InstallWebAudio();
    web::YieldDuringStart();
    int exitCode = RunZimbrot();
    SetWindowSystem(nullptr);
    SyncWebStorage();
    EndWebProgram(exitCode);
    return exitCode;
}
#else
int main()
{
    std::unique_ptr<SdlWindowSystem> windows;
    try {
        windows = std::make_unique<SdlWindowSystem>();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zimbrot: %s\n", error.what());
        return 1;
    }
    SetWindowSystem(windows.get());
    InstallSdlAudio();
    int exitCode = RunZimbrot();
    SetWindowSystem(nullptr);
    return exitCode;
}
#endif
