/*
 * Connects the portable window layer to Win32 windows. Each top-level window gets a Host that owns
 * a win32::Window and feeds its input and paint events back through the window's params. On paint,
 * the Host asks the owner for a fresh draw list under the UI lock and compares it with the list
 * last handed out. It passes converted paint records on only when some box changed. The window
 * system installs the pointer hook and scale override when it is built, removes the hook when it
 * is destroyed, and runs posted work from inside the message loop, which Post wakes.
 */
#include "platform/win32/Win32WindowSystem.h"

#include "platform/core/UILock.h"
#include "platform/services/Cursor.h"
#include "platform/win32/Win32Api.h"
#include "platform/window/ChangedAreas.h"
#include "platform/window/Scale.h"

#include <cstdio>
#include <optional>
#include <stdexcept>

namespace {

win32::Box ToBox(const RECT& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

RECT ToRect(const win32::Box& b)
{
    return {b.left, b.top, b.right, b.bottom};
}

// Rebuilds out from scratch, one Paint per command in the same order; face, size, weight and text
// are set only for text commands, so a fill's Paint keeps them as a fresh Paint has them.
void Convert(const DrawList& list, std::vector<win32::Paint>& out)
{
    out.clear();
    out.reserve(list.size());
    for (const DrawCommand& c : list) {
        win32::Paint p;
        p.text = c.kind == DrawCommand::Kind::Text;
        p.rect = ToBox(c.rect);
        p.clip = ToBox(c.clip);
        p.rgb = c.color;
        if (p.text) {
            p.face = c.font.Name;
            // EmPixels drops the sign, so a Height of -12 or 12 both give an em of 12 pixels.
            p.em = c.font.EmPixels();
            p.bold = c.font.Bold;
            p.utf8 = c.text;
        }
        out.push_back(std::move(p));
    }
}

}  // namespace

class Win32WindowSystem::Host final : public WindowHost {
public:
    explicit Host(const WindowParams& params) : params_(params)
    {
        win32::WindowEvents events;
        // Both callbacks capture this and read params_ and shown_, so they rely on the Host
        // outliving its window.
        events.input = [this](std::uint32_t msg, std::int32_t wParam, std::int32_t lParam) {
            DeliverInput(params_, msg, wParam, lParam);
        };
        events.paint = [this](std::vector<win32::Paint>& out, std::vector<win32::Box>& changed) {
            // A window shown from inside a handler may paint with the lock already held.
            DrawList list;
            if (UILock::HeldByThisThread()) {
                if (params_.paint)
                    params_.paint(list);
            } else {
                UIGuard guard;
                if (params_.paint)
                    params_.paint(list);
            }
            // The whole client area in client coordinates, e.g. {0, 0, 320, 240} for a 320 by 240
            // client.
            const RECT bounds{0, 0, params_.clientWidth, params_.clientHeight};
            changed.clear();
            // With no earlier list, the whole client area counts as changed, so the first paint is
            // a full one; after that, only the boxes where the new list may paint differently,
            // clipped to the client area.
            for (const RECT& area : shown_ ? ChangedAreas(*shown_, list, bounds) : std::vector<RECT>{bounds})
                changed.push_back(ToBox(area));
            // Nothing differs, so out and shown_ keep what they had and the new list is dropped.
            if (changed.empty())
                return;
            Convert(list, out);
            // Stored only after a paint that had changes, so the next comparison is against the
            // last list that was converted.
            shown_ = std::move(list);
        };
        window_ = win32::Window::Create(params.caption, params.left, params.top, params.clientWidth,
                                        params.clientHeight, params.mainWindow, std::move(events));
        // Construction fails outright rather than leaving a Host with no window.
        if (!window_)
            throw std::runtime_error("cannot create a window");
    }

    void SetCaption(const std::string& caption) override { window_->SetCaption(caption); }
    void Show(std::uint32_t showCmd) override { window_->Show(showCmd); }
    bool Visible() const override { return window_->Visible(); }

    // Copies field by field; on failure placement is left untouched, and its length field is never
    // written.
    bool GetPlacement(WINDOWPLACEMENT& placement) override
    {
        win32::Placement p;
        if (!window_->GetPlacement(p))
            return false;
        placement.flags = p.flags;
        placement.showCmd = p.showCmd;
        placement.ptMinPosition = {p.minX, p.minY};
        placement.ptMaxPosition = {p.maxX, p.maxY};
        placement.rcNormalPosition = ToRect(p.normal);
        return true;
    }

    // The length field is not passed on; the win32 layer gets only the flags, show command, points
    // and normal frame.
    bool SetPlacement(const WINDOWPLACEMENT& placement) override
    {
        win32::Placement p;
        p.flags = placement.flags;
        p.showCmd = placement.showCmd;
        p.minX = placement.ptMinPosition.x;
        p.minY = placement.ptMinPosition.y;
        p.maxX = placement.ptMaxPosition.x;
        p.maxY = placement.ptMaxPosition.y;
        p.normal = ToBox(placement.rcNormalPosition);
        return window_->SetPlacement(p);
    }

    bool IsIconic() override { return window_->Iconic(); }
    void Invalidate() override { window_->Invalidate(); }

private:
    // Owned copy, so the callbacks keep working after the caller's WindowParams is gone.
    WindowParams params_;
    // The list the window's picture was last drawn from.
    std::optional<DrawList> shown_;
    // Declared last, so it is destroyed first, before the params_ and shown_ its callbacks read.
    std::unique_ptr<win32::Window> window_;
};

// ScaleOverride fills refusal when it declines the requested scale; the reason is printed, but
// construction continues.
Win32WindowSystem::Win32WindowSystem()
{
    std::string refusal;
    win32::SetScaleOverride(ScaleOverride(&refusal));
    if (!refusal.empty())
        std::fprintf(stderr, "zimbrot: %s\n", refusal.c_str());
    // Cursor visibility changes reach the Win32 pointer until the destructor clears the hook.
    SetCursorVisibilityHook(&win32::SetPointerVisible);
}

Win32WindowSystem::~Win32WindowSystem()
{
    SetCursorVisibilityHook(nullptr);
}

std::unique_ptr<WindowHost> Win32WindowSystem::CreateHost(NativeWindow&, const WindowParams& params)
{
    return std::make_unique<Host>(params);
}

void Win32WindowSystem::RunMessageLoop(const std::function<bool()>& stop)
{
    // Asked after every message, a wake included; a box's own loop does not ask, so posted work
    // waits until the box is answered, as on the other backends.
    win32::RunLoop([&] {
        // Posted work runs before stop is asked, so work that makes stop true ends the loop in the
        // same pass.
        posted_.RunAll();
        return stop();
    });
}

void Win32WindowSystem::Wake()
{
    win32::WakeLoop();
}

void Win32WindowSystem::Post(std::function<void()> work)
{
    // Queue first, then wake, so a loop blocked with no other messages pending still gets to run
    // the work.
    posted_.Add(std::move(work));
    Wake();
}

int Win32WindowSystem::MessageBox(const std::string& text, const std::string& caption, unsigned type, bool owned)
{
    return win32::MessageBoxUtf8(text, caption, type, owned);
}

TSize Win32WindowSystem::MeasureText(const TFont& font, const std::string& text)
{
    TSize size;
    win32::MeasureText(font.Name, font.EmPixels(), font.Bold, text, size.cx, size.cy);
    return size;
}

// One RECT per work area, in the order the win32 layer gives them.
std::vector<RECT> Win32WindowSystem::WorkAreas()
{
    std::vector<RECT> areas;
    for (const win32::Box& b : win32::WorkAreas())
        areas.push_back(ToRect(b));
    return areas;
}
