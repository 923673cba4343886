/*
 * Starts a private Xvfb server, and openbox when asked, and lets tests find, read back and drive
 * the windows on it through Xlib. The constructor reads the display number that Xvfb writes on a
 * pipe and opens the display. With a window manager it also waits for WM_S0 to be owned and for a
 * probe window to be framed, and only then sets ready_. Each query method checks display_ first
 * and gives 0, false or an empty result without it. Windows are found by a depth-first walk of the
 * window tree that compares titles, and pixels come back through XGetImage. The destructor closes
 * the display before it stops either process.
 */
#include "tests/support/XSession.h"

#include "tests/support/Processes.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

namespace {

// display_ is held as void*, and every Xlib call here goes through this cast.
Display* Dpy(void* display)
{
    return static_cast<Display*>(display);
}

// Installed for the whole process: returning 0 lets the tests go on after an X error, such as
// BadWindow for a window that closed between a search and a query, where Xlib's default handler
// would exit.
int IgnoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}

// Reads _NET_WM_NAME as UTF8_STRING first, up to 1024 longs (4096 bytes), and falls back to
// WM_NAME through XFetchName when that property is absent or empty.
std::string WindowTitle(Display* display, Window window)
{
    Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr) {
        // With format 8, count is the number of bytes, so the title is taken without relying on a
        // terminator.
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    if (title.empty()) {
        char* name = nullptr;
        if (XFetchName(display, window, &name) && name != nullptr) {
            title = name;
            XFree(name);
        }
    }
    return title;
}

// Walks every descendant, not only the root's children, because under a window manager the client
// window sits inside its frame. Matches are appended parent before child, and siblings in
// XQueryTree's stacking order.
void Search(Display* display, Window root, const std::string& title, std::vector<Window>& found)
{
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // A window destroyed during the walk makes XQueryTree fail, and its subtree is then skipped.
    if (!XQueryTree(display, root, &rootReturn, &parent, &children, &count))
        return;
    for (unsigned int i = 0; i < count; ++i) {
        if (WindowTitle(display, children[i]) == title)
            found.push_back(children[i]);
        Search(display, children[i], title, found);
    }
    if (children != nullptr)
        XFree(children);
}

}  // namespace

// Writes binary PPM (P6): the header, then three bytes per pixel taken from the 0xRRGGBB value, so
// 0x12AB34 gives 0x12, 0xAB, 0x34. Gives false if the stream failed at any point.
bool Image::WritePpm(const std::string& path) const
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    for (std::uint32_t p : pixels) {
        char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
        out.write(rgb, 3);
    }
    return static_cast<bool>(out);
}

XSession::XSession(bool windowManager, const std::vector<std::string>& xvfbArguments)
{
    // Set before the first connection, so that errors on every later request reach the quiet
    // handler.
    XSetErrorHandler(IgnoreXErrors);
    int fds[2];
    if (pipe(fds) != 0)
        return;
    // Xvfb picks a free display itself and tells us which.
    std::vector<std::string> command{
        "Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"};
    command.insert(command.end(), xvfbArguments.begin(), xvfbArguments.end());
    // The write end is handed to Spawn as the descriptor Xvfb writes its number to. Closing the
    // parent's copy right after lets read return 0 if Xvfb exits without writing, which ends the
    // loop early.
    xvfbPid_ = Spawn(command, {}, "", "", fds[1]);
    close(fds[1]);
    std::string number;
    pollfd readable{fds[0], POLLIN, 0};
    auto deadline = std::chrono::steady_clock::now() + 30s;
    // Reads until a newline: "7\n" gives name_ ":7". Each poll waits at most 200 ms, so the 30 s
    // deadline is checked between waits.
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        if (poll(&readable, 1, 200) <= 0)
            continue;
        char buffer[32];
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        // 0 is end of file: Xvfb exited or closed the pipe without giving a number.
        if (n <= 0)
            break;
        number.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    // Without a full line, display_ stays null and ready_ false, so every query gives its empty
    // result.
    if (number.find('\n') == std::string::npos)
        return;
    name_ = ":" + number.substr(0, number.find('\n'));
    // The server may refuse connections for a moment after it gives its number, so XOpenDisplay is
    // retried until it succeeds or WaitFor's default 30 s runs out.
    WaitFor([this] { return (display_ = XOpenDisplay(name_.c_str())) != nullptr; });
    if (display_ == nullptr)
        return;
    if (windowManager) {
        wmPid_ = Spawn({"openbox", "--sm-disable"}, {{"DISPLAY", name_}}, "", "");
        // The window manager is up once it owns the screen's manager selection.
        Atom wmSelection = XInternAtom(Dpy(display_), "WM_S0", False);
        // Owning WM_S0 alone is not enough: WindowManagerAtWork must also see the probe framed
        // before the session counts as ready.
        if (!WaitFor([&] { return XGetSelectionOwner(Dpy(display_), wmSelection) != None; }) || !WindowManagerAtWork())
            return;
    }
    // Set only on this path: each early return above leaves Ok() false.
    ready_ = true;
}

// The window manager owns the screen before it frames windows. A probe window that it frames
// shows that it is at work; the probe is mapped again now and then, should the first map be lost.
bool XSession::WindowManagerAtWork()
{
    Display* display = Dpy(display_);
    Window probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    // A framed window has been reparented, so its parent is no longer the root.
    auto framed = [&] {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, probe, &root, &parent, &children, &count))
            return false;
        if (children != nullptr)
            XFree(children);
        return parent != root;
    };
    bool ok = false;
    // Up to 30 map cycles of up to 1 s each. Unmapping first makes each XMapWindow a new map
    // request that the manager can see.
    for (int attempt = 0; attempt < 30 && !ok; ++attempt) {
        XUnmapWindow(display, probe);
        XMapWindow(display, probe);
        XFlush(display);
        ok = WaitFor(framed, 1s);
    }
    XDestroyWindow(display, probe);
    // XSync waits until the server has handled the destroy, so the probe is gone before the tests
    // look for windows.
    XSync(display, False);
    return ok;
}

// wmPid_ stays 0 when no window manager was asked for. The display is closed before either process
// is stopped.
XSession::~XSession()
{
    if (display_ != nullptr)
        XCloseDisplay(Dpy(display_));
    Stop(wmPid_);
    Stop(xvfbPid_);
}

// Of all windows with this title, the first mapped one in Search's order wins; otherwise the first
// one found, hidden or not; and 0 when none matches.
unsigned long XSession::FindWindow(const std::string& title)
{
    if (display_ == nullptr)
        return 0;
    std::vector<Window> found;
    Search(Dpy(display_), DefaultRootWindow(Dpy(display_)), title, found);
    // A shown window before a hidden one of the same title.
    for (Window w : found)
        if (Mapped(w))
            return w;
    return found.empty() ? 0 : found.front();
}

std::vector<unsigned long> XSession::ShownWindows(const std::string& title)
{
    std::vector<unsigned long> shown;
    if (display_ == nullptr)
        return shown;
    std::vector<Window> found;
    Search(Dpy(display_), DefaultRootWindow(Dpy(display_)), title, found);
    for (Window w : found)
        if (Mapped(w))
            shown.push_back(w);
    return shown;
}

// On timeout the result is whatever the last look found: 0, or a window that never became
// viewable.
unsigned long XSession::WaitForWindow(const std::string& title, std::chrono::milliseconds timeout)
{
    unsigned long window = 0;
    WaitFor([&] { return (window = FindWindow(title)) != 0 && Mapped(window); }, timeout);
    return window;
}

// IsViewable needs every ancestor mapped too, so a client inside an unmapped frame counts as not
// shown.
bool XSession::Mapped(unsigned long window)
{
    XWindowAttributes attributes;
    return display_ != nullptr && XGetWindowAttributes(Dpy(display_), window, &attributes) &&
           attributes.map_state == IsViewable;
}

bool XSession::Geometry(unsigned long window, int& x, int& y, int& width, int& height)
{
    XWindowAttributes attributes;
    if (display_ == nullptr || !XGetWindowAttributes(Dpy(display_), window, &attributes))
        return false;
    Window child = 0;
    // Translating the origin 0,0 to root coordinates gives the position on the screen through any
    // frame. attributes.x and y would be relative to the frame.
    XTranslateCoordinates(Dpy(display_), window, DefaultRootWindow(Dpy(display_)), 0, 0, &x, &y, &child);
    width = attributes.width;
    height = attributes.height;
    return true;
}

Image XSession::Capture(unsigned long window)
{
    Image image;
    XWindowAttributes attributes;
    if (display_ == nullptr || !XGetWindowAttributes(Dpy(display_), window, &attributes))
        return image;
    // Reads the client area only, without the frame. XGetImage fails, and gives null here, when
    // the window is not viewable.
    XImage* x = XGetImage(Dpy(display_), window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (x == nullptr)
        return image;
    image.width = attributes.width;
    image.height = attributes.height;
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
    // Masked to the 24 bits of the 1024x768x24 screen and stored row by row, so that At(x, y)
    // reads index y * width + x.
    for (int yy = 0; yy < image.height; ++yy)
        for (int xx = 0; xx < image.width; ++xx)
            image.pixels[static_cast<std::size_t>(yy) * image.width + xx] =
                static_cast<std::uint32_t>(XGetPixel(x, xx, yy) & 0xFFFFFF);
    XDestroyImage(x);
    return image;
}

// ICCCM layout: type WM_PROTOCOLS, data.l[0] the WM_DELETE_WINDOW atom, data.l[1] a timestamp.
// With an empty event mask, XSendEvent delivers it to the client that created the window.
void XSession::Close(unsigned long window)
{
    if (display_ == nullptr)
        return;
    Display* display = Dpy(display_);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

int XSession::Xdotool(const std::string& arguments)
{
    // The shell runs xdotool with DISPLAY set for this one command, and discards all its output.
    std::string command = "DISPLAY=" + name_ + " xdotool " + arguments + " >/dev/null 2>&1";
    return std::system(command.c_str());
}

void XSession::MovePointer(unsigned long window, int x, int y)
{
    if (display_ == nullptr)
        return;
    // With source None, the pointer moves to x, y relative to the window's origin, wherever it was
    // before.
    XWarpPointer(Dpy(display_), None, window, 0, 0, 0, 0, x, y);
    XFlush(Dpy(display_));
}

int XSession::Wmctrl(const std::string& arguments)
{
    std::string command = "DISPLAY=" + name_ + " wmctrl " + arguments + " >/dev/null 2>&1";
    return std::system(command.c_str());
}

bool XSession::PointerShown()
{
    if (display_ == nullptr)
        return false;
    int event = 0, error = 0;
    // Without the XFixes extension on the server, the answer is false.
    if (!XFixesQueryExtension(Dpy(display_), &event, &error))
        return false;
    XFixesCursorImage* image = XFixesGetCursorImage(Dpy(display_));
    if (image == nullptr)
        return false;
    bool shown = false;
    // Pixels are ARGB. Any nonzero alpha byte counts as drawn: 0x00FFFFFF is invisible, while
    // 0x01000000 is not.
    for (int i = 0; i < image->width * image->height && !shown; ++i)
        shown = (image->pixels[i] >> 24) != 0;
    XFree(image);
    return shown;
}

bool XSession::WaitUntilHandled(unsigned long window)
{
    if (display_ == nullptr)
        return false;
    Display* display = Dpy(display_);
    constexpr unsigned long kMark = 0xFF00FF;  // no colour of the game's
    GC gc = XCreateGC(display, window, 0, nullptr);
    XSetForeground(display, gc, kMark);
    // Paints the single pixel 0,0 straight onto the window.
    XFillRectangle(display, window, gc, 0, 0, 1, 1);
    XFreeGC(display, gc);
    // A sent expose leaves the window's pixels alone, whatever its background.
    XEvent expose{};
    expose.xexpose.type = Expose;
    expose.xexpose.window = window;
    expose.xexpose.width = 1;
    expose.xexpose.height = 1;
    // The Expose is queued after every event already sent to the program, so the mark is painted
    // over only once the program has handled those events and redrawn that corner.
    XSendEvent(display, window, False, ExposureMask, &expose);
    XFlush(display);
    // Polls the one pixel until it differs from the mark, for up to WaitFor's default 30 s.
    return WaitFor([&] {
        XImage* pixel = XGetImage(display, window, 0, 0, 1, 1, AllPlanes, ZPixmap);
        if (pixel == nullptr)
            return false;
        bool drawn = (XGetPixel(pixel, 0, 0) & 0xFFFFFF) != kMark;
        XDestroyImage(pixel);
        return drawn;
    });
}

bool XSession::FrameOf(unsigned long window, Rect& rect)
{
    if (display_ == nullptr || !Mapped(window))
        return false;
    Display* display = Dpy(display_);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window top = window;
    // Climbs parents until the next one is the root, so top ends as the manager's frame or the
    // window itself. A parent of 0 also stops the climb.
    for (;;) {
        if (!XQueryTree(display, top, &root, &parent, &children, &count))
            return false;
        if (children != nullptr)
            XFree(children);
        if (parent == root || parent == 0)
            break;
        top = parent;
    }
    XWindowAttributes frame{};
    if (!XGetWindowAttributes(display, top, &frame))
        return false;
    // Right and bottom lie just past the frame, with borders counted. A frame at 10,20 of 300x200
    // with a border of 1 gives 10,20 to 312,222.
    rect = {frame.x, frame.y, frame.x + frame.width + 2 * frame.border_width,
            frame.y + frame.height + 2 * frame.border_width};
    return true;
}

void XSession::MoveFrame(unsigned long window, int left, int top)
{
    if (display_ == nullptr)
        return;
    // Under a window manager, this move reaches the manager as a request, and the manager decides
    // where the frame goes.
    XMoveWindow(Dpy(display_), window, left, top);
    XFlush(Dpy(display_));
}
