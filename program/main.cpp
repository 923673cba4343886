// Zimbrot: the real window system and sound device, then the program's life on them.

#include "game/Program.h"
#ifdef _WIN32
#include "platform/win32/WasapiAudio.h"
#include "platform/win32/Win32WindowSystem.h"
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
