#pragma once

// The SDL window system's state, shared by the system (SdlWindowSystem.cpp) and its windows
// (SdlHost.cpp).

#include "platform/sdl/SdlFonts.h"
#include "platform/sdl/SdlWindowSystem.h"
#include "platform/window/PostedWork.h"

#include <SDL.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <vector>

class SdlHost;

struct SdlWindowSystem::Impl {
    SdlFonts fonts;
    Uint32 wakeEvent = 0;
    std::atomic<bool> wakePending{false};
    // On X11 the loop waits on the server's connection and on this, never in SDL_WaitEvent: SDL
    // wakes its own wait by sending an X event to its newest window from the waking thread, over
    // a second connection, and a box destroyed meanwhile made that send fail with BadWindow,
    // which ended the program.
    int wakeFd = -1;
    int xFd = -1;
    std::vector<SdlHost*> hosts;
    int modalDepth = 0;
    // A signal (SIGTERM, SIGINT, SIGHUP) asked the program to close: nobody waits for a box any
    // more, so a box's text goes to stderr instead and the close goes on.
    bool closingBySignal = false;
    // Device pixels per game pixel, chosen at start; 0 on Wayland unless asked for: there the
    // compositor gives a high-DPI window as many pixels as its output's scale.
    int scale = 1;
    bool wayland = false;
    PostedWork posted;

    ~Impl();
    SdlHost* HostFor(Uint32 windowId);
    SdlHost* MainHost();
    // Draws what is due; gives when a window holding changes must be looked at again, or kNever.
    std::int64_t RenderDirty();
    void Wake();
    void NoteWindow(SDL_Window* window);
    // The next event, or false when woken without one or when `untilNs` (steady clock) came.
    bool WaitEvent(SDL_Event& event, std::int64_t untilNs = kNever);

    static constexpr std::int64_t kNever = INT64_MAX;
    // Handles one event for the windows of the program; input is dropped while a box is up.
    void Handle(const SDL_Event& event);
};
