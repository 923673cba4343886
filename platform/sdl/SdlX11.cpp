#include "platform/sdl/SdlX11.h"

#include "platform/sdl/SdlWindowSystem.h"
#include "platform/sdl/SdlWindowSystemImpl.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>
#include <utility>

namespace {

std::atomic<int> xErrors{0};

// Xlib's own handler ends the process on any error, and SDL's hands over to it. An error the
// server reports about one of our requests is no reason to end the game: say it once and go on.
int ReportXError(Display* display, XErrorEvent* error)
{
    xErrors.fetch_add(1);
    static std::mutex mutex;
    static std::set<std::pair<int, int>> said;
    std::lock_guard lock(mutex);
    if (!said.insert({error->error_code, error->request_code}).second)
        return 0;
    char text[256] = "";
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "zimbrot: X error %s on request %d (resource 0x%lx); going on\n", text, error->request_code,
                 error->resourceid);
    return 0;
}

}  // namespace

void InstallXErrorReport()
{
    XSetErrorHandler(ReportXError);
}

int SdlXErrorCount()
{
    return xErrors.load();
}

void AskForFixedFrame(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    constexpr long kFunctions = 1L << 0, kDecorations = 1L << 1;
    constexpr long kFuncMove = 1L << 2, kFuncClose = 1L << 5;
    constexpr long kDecorBorder = 1L << 1, kDecorTitle = 1L << 3, kDecorMenu = 1L << 4;
    long hints[5] = {kFunctions | kDecorations, kFuncMove | kFuncClose, kDecorBorder | kDecorTitle | kDecorMenu, 0, 0};
    Display* display = info.info.x11.display;
    Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(display, info.info.x11.window, motif, motif, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(hints), 5);
}

void SdlWindowSystem::Impl::NoteWindow(SDL_Window* window)
{
    if (xFd >= 0 || wakeFd < 0)
        return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11)
        xFd = ConnectionNumber(info.info.x11.display);
}
