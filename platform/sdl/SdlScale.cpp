/*
 * Reads the desktop's scale from an X server and checks that a Wayland compositor offers a seat.
 * X11DesktopScale opens its own connection, prefers the Xft.dpi resource, falls back to pixels
 * over physical width, and converts through ScaleFromDpi. WaylandSeatProblem lists the
 * compositor's globals through a listener that flags a wl_seat and gives a one-line reason or an
 * empty string.
 */
#include "platform/sdl/SdlScale.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <wayland-client.h>

#include <cstdlib>
#include <cstring>

int X11DesktopScale(const char* name)
{
    Display* display = XOpenDisplay(name);
    if (display == nullptr)
        return 1;
    double dpi = 0;
    // The desktop's font DPI is what a scaling desktop sets; the screen's size in millimetres is
    // often made up.
    if (const char* resources = XResourceManagerString(display)) {
        XrmInitialize();
        XrmDatabase db = XrmGetStringDatabase(resources);
        char* type = nullptr;
        XrmValue value{};
        if (db != nullptr && XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr != nullptr)
            dpi = std::strtod(value.addr, nullptr);
        if (db != nullptr)
            XrmDestroyDatabase(db);
    }
    // Also catches a missing, unparsable, negative or NaN value.
    if (!(dpi > 0)) {
        int screen = DefaultScreen(display);
        int mm = DisplayWidthMM(display, screen);
        // The size comes in whole millimetres: take the finest DPI it allows, so that a screen of
        // 192 dpi does not read as 191.
        if (mm > 0)
            dpi = DisplayWidth(display, screen) * 25.4 / (mm - 0.5);
    }
    XCloseDisplay(display);
    return ScaleFromDpi(dpi);
}

namespace {

void Global(void* data, wl_registry*, uint32_t, const char* interface, uint32_t)
{
    if (std::strcmp(interface, "wl_seat") == 0)
        *static_cast<bool*>(data) = true;
}

void GlobalRemove(void*, wl_registry*, uint32_t) {}

}  // namespace

std::string WaylandSeatProblem()
{
    const char* name = std::getenv("WAYLAND_DISPLAY");
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr)
        return std::string("cannot open the display: no Wayland compositor at \"") + (name != nullptr ? name : "") +
               "\"";
    bool seat = false;
    static const wl_registry_listener listener{Global, GlobalRemove};
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &seat);
    // The round trip returns after the compositor has announced its globals, so Global has seen
    // each one; a negative result means the connection failed.
    bool answered = wl_display_roundtrip(display) >= 0;
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    if (!answered)
        return std::string("cannot open the display: the Wayland compositor at \"") + (name != nullptr ? name : "") +
               "\" does not answer";
    if (!seat)
        return std::string("cannot open the display: the Wayland compositor at \"") + (name != nullptr ? name : "") +
               "\" offers no seat (no pointer or keyboard)";
    return {};
}
