/*
 * Connects the SDL backend straight to Xlib for four jobs: counting X errors and printing each
 * kind once instead of ending the process, asking the window manager for a fixed frame through
 * Motif hints, recording the X connection's descriptor, and drawing a surface's boxes onto its
 * window. AskForFixedFrame, NoteWindow and X11SurfacePut::For first ask SDL whether the window is
 * X11's, and otherwise do nothing or give nullptr. X11SurfacePut::For keeps the window's display,
 * visual, depth and a new GC in State. Put then wraps the surface's own pixels in an XImage, made
 * again only when the surface changes, and sends the clipped boxes.
 */
#include "platform/sdl/SdlX11.h"

#include "platform/sdl/SdlWindowSystem.h"
#include "platform/sdl/SdlWindowSystemImpl.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>
#include <utility>

namespace {

// Raised before the lock, so every error is counted even when it is not printed.
std::atomic<int> xErrors{0};

// Xlib's own handler ends the process on any error, and SDL's hands over to it. An error the
// server reports about one of our requests is no reason to end the game: say it once and go on.
int ReportXError(Display* display, XErrorEvent* error)
{
    xErrors.fetch_add(1);
    static std::mutex mutex;
    // Keyed by (error code, request code): a repeat on the same request kind stays silent, while
    // the same error on another request prints once more.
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
    // Xlib keeps one handler for the whole process, so this covers every display, SDL's included.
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
    // The first hints word says which later words to read (functions and decorations); the second
    // allows only moving and closing; the third asks for border, title and menu.
    constexpr long kFunctions = 1L << 0, kDecorations = 1L << 1;
    constexpr long kFuncMove = 1L << 2, kFuncClose = 1L << 5;
    constexpr long kDecorBorder = 1L << 1, kDecorTitle = 1L << 3, kDecorMenu = 1L << 4;
    // Xlib takes format-32 property data as an array of long, whatever the size of long, so all
    // five hint words are longs.
    long hints[5] = {kFunctions | kDecorations, kFuncMove | kFuncClose, kDecorBorder | kDecorTitle | kDecorMenu, 0, 0};
    Display* display = info.info.x11.display;
    // With False, the atom is created when the server does not know it yet.
    Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(display, info.info.x11.window, motif, motif, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(hints), 5);
}

void SdlWindowSystem::Impl::NoteWindow(SDL_Window* window)
{
    // Only the first X11 window sets xFd, and nothing is recorded while wakeFd is below 0.
    if (xFd >= 0 || wakeFd < 0)
        return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11)
        xFd = ConnectionNumber(info.info.x11.display);
}

struct X11SurfacePut::State {
    Display* display = nullptr;
    Window window = 0;
    Visual* visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
    XImage* image = nullptr;  // over the surface's pixels, which it does not own
    SDL_Surface* surface = nullptr;
    void* pixels = nullptr;
    int width = 0;
    int height = 0;

    void DropImage()
    {
        if (image == nullptr)
            return;
        // Cleared first so that XDestroyImage does not free pixels that belong to the SDL surface.
        image->data = nullptr;
        XDestroyImage(image);
        image = nullptr;
    }
};

X11SurfacePut::X11SurfacePut(std::unique_ptr<State> state) : state_(std::move(state)) {}

std::unique_ptr<X11SurfacePut> X11SurfacePut::For(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return nullptr;
    auto state = std::make_unique<State>();
    state->display = info.info.x11.display;
    state->window = info.info.x11.window;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(state->display, state->window, &attributes) == 0)
        return nullptr;
    state->visual = attributes.visual;
    state->depth = attributes.depth;
    state->gc = XCreateGC(state->display, state->window, 0, nullptr);
    if (state->gc == nullptr)
        return nullptr;
    return std::unique_ptr<X11SurfacePut>(new X11SurfacePut(std::move(state)));
}

X11SurfacePut::~X11SurfacePut()
{
    state_->DropImage();
    // The image is dropped before the GC is freed.
    XFreeGC(state_->display, state_->gc);
}

bool X11SurfacePut::Put(SDL_Surface* surface, const SDL_Rect* rects, int count)
{
    State& s = *state_;
    // Only 32-bit pixels fit the image made below, which uses a 32-bit unit and the surface's
    // pitch as bytes per line.
    if (surface == nullptr || surface->format->BitsPerPixel != 32)
        return false;
    // The same surface pointer is not enough, because its pixel buffer or size may have changed,
    // so all four are compared.
    if (s.image == nullptr || surface != s.surface || surface->pixels != s.pixels || surface->w != s.width ||
        surface->h != s.height) {
        s.DropImage();
        s.image = XCreateImage(s.display, s.visual, static_cast<unsigned>(s.depth), ZPixmap, 0,
                               static_cast<char*>(surface->pixels), static_cast<unsigned>(surface->w),
                               static_cast<unsigned>(surface->h), 32, surface->pitch);
        if (s.image == nullptr)
            return false;
        // The surface holds its pixels in this machine's order, as SDL's own image says.
        s.image->byte_order = SDL_BYTEORDER == SDL_BIG_ENDIAN ? MSBFirst : LSBFirst;
        s.surface = surface;
        s.pixels = surface->pixels;
        s.width = surface->w;
        s.height = surface->h;
    }
    for (int i = 0; i < count; ++i) {
        SDL_Rect r{};
        // Clipping to the surface skips boxes wholly outside it. For example, {-10, 0, 20, 5} on a
        // 640x480 surface becomes {0, 0, 10, 5}.
        const SDL_Rect whole{0, 0, surface->w, surface->h};
        if (!SDL_IntersectRect(&rects[i], &whole, &r))
            continue;
        // Each box goes to the same position in the window as in the surface.
        XPutImage(s.display, s.window, s.gc, s.image, r.x, r.y, r.x, r.y, static_cast<unsigned>(r.w),
                  static_cast<unsigned>(r.h));
    }
    // Sends the queued requests without waiting for a reply; this also happens when count is 0.
    XFlush(s.display);
    return true;
}
