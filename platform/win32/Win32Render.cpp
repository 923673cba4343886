#include "platform/win32/Win32Render.h"

#include "platform/core/WideText.h"
#include "platform/win32/Win32Fonts.h"

#include <string>

namespace win32 {
namespace {

COLORREF ToColorRef(std::uint32_t rgb)
{
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

RECT Scaled(const Box& b, int scale)
{
    return {b.left * scale, b.top * scale, b.right * scale, b.bottom * scale};
}

}  // namespace

void DrawList(HDC dc, const std::vector<Paint>& list, int scale, const RECT& area)
{
    // The DC's own brush: a fill's colour is set, not a brush made and deleted for it.
    const auto brush = static_cast<HBRUSH>(GetStockObject(DC_BRUSH));
    SetDCBrushColor(dc, RGB(255, 255, 255));
    FillRect(dc, &area, brush);
    SetBkMode(dc, TRANSPARENT);
    for (const Paint& p : list) {
        RECT scaledClip = Scaled(p.clip, scale);
        RECT clip;
        if (!IntersectRect(&clip, &scaledClip, &area))
            continue;
        if (!p.text) {
            RECT r = Scaled(p.rect, scale);
            RECT box;
            if (!IntersectRect(&box, &r, &clip))
                continue;
            SetDCBrushColor(dc, ToColorRef(p.rgb));
            FillRect(dc, &box, brush);
            continue;
        }
        const std::wstring text = Utf8ToWide(p.utf8);
        // A font is selected only when it changes, and the text clipped by its own call: under
        // Wine each selection asks the X resources again.
        HFONT font = FontFor(p.face, p.em * scale, p.bold);
        if (GetCurrentObject(dc, OBJ_FONT) != font)
            SelectObject(dc, font);
        SetTextColor(dc, ToColorRef(p.rgb));
        ExtTextOutW(dc, p.rect.left * scale, p.rect.top * scale, ETO_CLIPPED, &clip, text.c_str(),
                    static_cast<UINT>(text.size()), nullptr);
    }
}

}  // namespace win32
