#pragma once

#include <memory>

struct SDL_Rect;
struct SDL_Surface;
struct SDL_Window;

// What the SDL backend asks of X11 itself, beyond SDL: Xlib's headers stay in SdlX11.cpp.

// From here an error the X server reports is said on stderr and counted (SdlXErrorCount), and the
// program goes on.
void InstallXErrorReport();

// A fixed single frame with the system menu and the close box only: ask the window manager
// for no minimise or maximise buttons and no resizing (the Motif hints most of them read).
// Nothing on a window that is not X11's.
void AskForFixedFrame(SDL_Window* window);

// Puts boxes of a window's surface on an X11 screen and sends them without waiting: SDL's own
// update asks the server for a reply after every frame, a round trip that wakes the window thread
// a second time for each paint. Xlib copies the pixels into its requests, so the surface may be
// drawn again as soon as Put returns.
class X11SurfacePut {
public:
    // nullptr for a window that is not X11's.
    static std::unique_ptr<X11SurfacePut> For(SDL_Window* window);
    ~X11SurfacePut();
    X11SurfacePut(const X11SurfacePut&) = delete;
    X11SurfacePut& operator=(const X11SurfacePut&) = delete;

    // False when the surface's pixels do not suit an X image of the window; the caller then
    // shows them its own way.
    bool Put(SDL_Surface* surface, const SDL_Rect* rects, int count);

private:
    struct State;
    explicit X11SurfacePut(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};
