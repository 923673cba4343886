/*
 * Draws and sizes the standard elements into a draw list. A label fills its box and writes its
 * caption, and a bevel draws its outline as one-pixel spans. A panel set to alClient is sized to
 * its parent's client area whenever its parent or alignment changes. Paint receives the parent's
 * origin and a clip rectangle, and each fill here is limited to that clip.
 */
#include "platform/controls/StdCtrls.h"

#include "platform/window/WindowSystem.h"

#include <algorithm>

namespace {

// Fills the half-open rectangle left..right by top..bottom within the clip; PolyLine uses it for
// lines one pixel wide.
void Span(DrawList& list, int left, int top, int right, int bottom, TColor color, const RECT& clip)
{
    AddFill(list, {left, top, right, bottom}, clip, color);
}

// A polyline of horizontal and vertical segments that leaves out each segment's last point, as
// the window system's line drawing does; each segment is one span.
void PolyLine(DrawList& list, std::initializer_list<POINT> points, TColor color, const RECT& clip)
{
    const POINT* prev = nullptr;
    for (const POINT& p : points) {
        // A repeated point draws nothing.
        if (prev != nullptr && (p.x != prev->x || p.y != prev->y)) {
            // Each segment covers its start point and stops before its end; going left or up, the
            // span is shifted by one so it still includes prev and excludes p.
            if (p.y == prev->y)  // horizontal: from prev->x up to, not including, p.x
                Span(list, p.x > prev->x ? prev->x : p.x + 1, p.y, p.x > prev->x ? p.x : prev->x + 1, p.y + 1, color,
                     clip);
            else  // vertical
                Span(list, p.x, p.y > prev->y ? prev->y : p.y + 1, p.x + 1, p.y > prev->y ? p.y : prev->y + 1, color,
                     clip);
        }
        // prev points into the initializer list, which lives for the whole call.
        prev = &p;
    }
}

}  // namespace

TLabel::TLabel(TComponent* owner) : TControl(owner) {}

void TLabel::SetCaption(const std::string& caption)
{
    if (caption == caption_)
        return;
    caption_ = caption;
    AdjustBounds();
    Invalidate();
}

void TLabel::SetAutoSize(bool autoSize)
{
    autoSize_ = autoSize;
    AdjustBounds();
}

void TLabel::SetFont(const TFont& font)
{
    TControl::SetFont(font);
    AdjustBounds();
}

void TLabel::Loaded()
{
    TControl::Loaded();
    AdjustBounds();
}

void TLabel::AdjustBounds()
{
    // While loading nothing is measured; Loaded runs this again after the base has cleared
    // csLoading. Without a window system the bounds stay as they were set.
    if (!autoSize_ || IsLoading() || !HasWindowSystem())
        return;
    TSize size = CurrentWindowSystem().MeasureText(Font(), caption_);
    int left = Left();
    // Right-justified: Left 10, Width 50 and a text 30 wide give left 30, so the right edge stays
    // at 60.
    if (alignment_ == TAlignment::taRightJustify)
        left += Width() - size.cx;
    SetBounds(left, Top(), size.cx, size.cy);
}

void TLabel::Paint(DrawList& list, int originX, int originY, const RECT& clip) const
{
    // The label's position offset by its parent's origin, in the coordinates of the window being
    // painted.
    RECT box{originX + Left(), originY + Top(), originX + Left() + Width(), originY + Top() + Height()};
    RECT visible = IntersectRect(box, clip);
    if (IsRectEmpty(visible))
        return;
    // The background is always filled, within the visible part only; the text is added only for a
    // non-empty caption.
    AddFill(list, box, visible, Color());
    if (caption_.empty())
        return;
    AddText(list, box, visible, Font(), caption_);
}

TBevel::TBevel(TComponent* owner) : TControl(owner) {}

void TBevel::Paint(DrawList& list, int originX, int originY, const RECT& clip) const
{
    int l = originX + Left();
    int t = originY + Top();
    // r and b are the last pixel column and row, so the outline lies inside Width by Height.
    int r = l + Width() - 1;
    int b = t + Height() - 1;
    TColor first = style_ == TBevelStyle::bsLowered ? clBtnShadow : clBtnHighlight;
    TColor second = style_ == TBevelStyle::bsLowered ? clBtnHighlight : clBtnShadow;
    // For l=0, t=0, r=3, b=2 the first line draws column 0 rows 1 to 2 and row 0 columns 0 to 2.
    // The second draws column 3 rows 0 to 1 and row 2 columns 1 to 3. Each border pixel is drawn
    // exactly once.
    PolyLine(list, {{l, b}, {l, t}, {r, t}}, first, clip);
    PolyLine(list, {{r, t}, {r, b}, {l, b}}, second, clip);
}

TPanel::TPanel(TComponent* owner) : TWinControl(owner) {}

void TPanel::SetAlign(TAlign align)
{
    align_ = align;
    Realign();
}

void TPanel::SetParent(TWinControl* parent)
{
    TWinControl::SetParent(parent);
    // The base sets the parent first, so alClient takes the new parent's client size.
    Realign();
}

void TPanel::Realign()
{
    if (align_ != TAlign::alClient || Parent() == nullptr)
        return;
    // Placed at the origin of the parent's client area.
    SetBounds(0, 0, Parent()->ClientWidth(), Parent()->ClientHeight());
}
