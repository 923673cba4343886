#include "platform/sdl/SdlScale.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <wayland-client.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

int ScaleFromDpi(double dpi)
{
    if (!(dpi > 0))
        return 1;
    int scale = static_cast<int>(std::floor(dpi / 96.0));
    return scale < 1 ? 1 : scale > kMaxScale ? kMaxScale : scale;
}

}  // namespace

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

int ScaleOverride(std::string* refusal)
{
    const char* value = std::getenv("ZIMBROT_SCALE");
    if (value == nullptr)
        return 0;
    char* end = nullptr;
    errno = 0;
    long n = std::strtol(value, &end, 10);
    if (*value != '\0' && end != value && *end == '\0' && errno == 0 && n >= 1 && n <= kMaxScale)
        return static_cast<int>(n);
    if (refusal != nullptr)
        *refusal =
            std::string("ZIMBROT_SCALE=\"") + value + "\" is not a whole number from 1 to 4; using the desktop's scale";
    return 0;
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
