/*
 * Converts a window's placement between WINDOWPLACEMENT and the plain Placement and Box fields,
 * and lists each monitor's work area. Writing takes the saved state, corner and minimised and
 * maximised positions, but keeps the window's current normal size.
 */
#include "platform/win32/Win32Placement.h"

#include <vector>

namespace win32 {
namespace {

RECT ToRect(const Box& b)
{
    return {b.left, b.top, b.right, b.bottom};
}

Box ToBox(const RECT& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

// Called once per monitor. A monitor whose information cannot be read is skipped, and returning
// TRUE keeps the enumeration going.
BOOL CALLBACK AddWorkArea(HMONITOR monitor, HDC, LPRECT, LPARAM areas)
{
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(monitor, &info))
        reinterpret_cast<std::vector<Box>*>(areas)->push_back(ToBox(info.rcWork));
    return TRUE;
}

}  // namespace

bool ReadPlacement(HWND hwnd, Placement& placement)
{
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    if (!GetWindowPlacement(hwnd, &wp))
        return false;
    placement.flags = wp.flags;
    placement.showCmd = wp.showCmd;
    placement.minX = wp.ptMinPosition.x;
    placement.minY = wp.ptMinPosition.y;
    placement.maxX = wp.ptMaxPosition.x;
    placement.maxY = wp.ptMaxPosition.y;
    placement.normal = ToBox(wp.rcNormalPosition);
    return true;
}

bool WritePlacement(HWND hwnd, const Placement& placement)
{
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    wp.flags = placement.flags;
    wp.showCmd = placement.showCmd;
    wp.ptMinPosition = {placement.minX, placement.minY};
    wp.ptMaxPosition = {placement.maxX, placement.maxY};
    wp.rcNormalPosition = ToRect(placement.normal);
    // The size is the window's own at its scale; a place saved at another scale keeps its
    // corner.
    WINDOWPLACEMENT now{};
    now.length = sizeof now;
    // Example: a saved normal box of (100, 50, 740, 530) with the window now 800 x 600 becomes
    // (100, 50, 900, 650). If the current placement cannot be read, the saved box is used as it
    // stands.
    if (GetWindowPlacement(hwnd, &now)) {
        wp.rcNormalPosition.right = wp.rcNormalPosition.left + now.rcNormalPosition.right - now.rcNormalPosition.left;
        wp.rcNormalPosition.bottom = wp.rcNormalPosition.top + now.rcNormalPosition.bottom - now.rcNormalPosition.top;
    }
    return SetWindowPlacement(hwnd, &wp) != FALSE;
}

std::vector<Box> WorkAreas()
{
    std::vector<Box> areas;
    EnumDisplayMonitors(nullptr, nullptr, &AddWorkArea, reinterpret_cast<LPARAM>(&areas));
    return areas;
}

}  // namespace win32
