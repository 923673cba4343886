/*
 * The screenless window system and the window records behind it. Posted work runs at once under
 * the UI lock. A message box is appended to a list, runs the test's while-up action and answers
 * IDOK. Text width is summed one UTF-8 character at a time. HeadlessHost keeps its placement and
 * show state, so GetPlacement reports what Show and SetPlacement set. The pointer helpers reach
 * the host's Deliver through the window's host.
 */
#include "platform/headless/HeadlessWindowSystem.h"

#include "platform/core/UILock.h"

#include <optional>

// One work area of 1024 by 768 at the origin, until a test sets others.
HeadlessWindowSystem::HeadlessWindowSystem() : workAreas_{{0, 0, 1024, 768}} {}

HeadlessWindowSystem::~HeadlessWindowSystem() = default;

std::unique_ptr<WindowHost> HeadlessWindowSystem::CreateHost(NativeWindow&, const WindowParams& params)
{
    return std::make_unique<HeadlessHost>(params);
}

// Nothing comes from a user here; the tests drive the windows themselves.
void HeadlessWindowSystem::RunMessageLoop(const std::function<bool()>&) {}

void HeadlessWindowSystem::Post(std::function<void()> work)
{
    // std::mutex is not recursive, so the guard is taken only when this thread does not already
    // hold the lock.
    std::optional<UIGuard> guard;
    if (!UILock::HeldByThisThread())
        guard.emplace();
    work();
}

int HeadlessWindowSystem::MessageBox(const std::string& text, const std::string& caption, unsigned type, bool owned)
{
    boxes_.push_back({text, caption, type, owned});
    if (whileBoxUp_)
        whileBoxUp_();
    return IDOK;
}

TSize HeadlessWindowSystem::MeasureText(const TFont& font, const std::string& text)
{
    int em = font.EmPixels();
    int width = 0;
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the sequence length. Example: at 16 pixels per em, "aあ" is 8 + 16 =
        // 24 pixels wide, and an odd em of 15 gives 8 for each half-width character.
        std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // Half-width katakana (U+FF61..U+FF9F, EF BD A1..EF BE 9F) are single-byte characters too.
        bool halfWidth =
            c < 0x80 ||
            (c == 0xEF && i + 1 < text.size() &&
             (static_cast<unsigned char>(text[i + 1]) == 0xBD || static_cast<unsigned char>(text[i + 1]) == 0xBE));
        width += halfWidth ? (em + 1) / 2 : em;
        i += length;
    }
    return {width, em};
}

HeadlessHost::HeadlessHost(const WindowParams& params) : params_(params), caption_(params.caption)
{
    placement_.showCmd = SW_SHOWNORMAL;
    placement_.ptMinPosition = {-1, -1};
    placement_.ptMaxPosition = {-1, -1};
    // The outer rectangle adds a frame border on each side, and the caption height, to the client
    // size.
    placement_.rcNormalPosition = {params.left, params.top, params.left + params.clientWidth + 2 * kFrameBorder,
                                   params.top + params.clientHeight + 2 * kFrameBorder + kCaptionHeight};
}

void HeadlessHost::Show(std::uint32_t showCmd)
{
    visible_ = showCmd != SW_HIDE;
    if (visible_)
        state_ = showCmd == SW_SHOWMAXIMIZED                                      ? SW_SHOWMAXIMIZED
                 : (showCmd == SW_SHOWMINIMIZED || showCmd == SW_SHOWMINNOACTIVE) ? SW_SHOWMINIMIZED
                                                                                  : SW_SHOWNORMAL;
}

bool HeadlessHost::GetPlacement(WINDOWPLACEMENT& placement)
{
    placement = placement_;
    placement.length = sizeof(WINDOWPLACEMENT);
    placement.flags = 0;
    // A hidden window reports itself as maximised if it was, and otherwise as normal, even when it
    // is minimised.
    placement.showCmd = visible_ ? state_ : (state_ == SW_SHOWMAXIMIZED ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    return true;
}

bool HeadlessHost::SetPlacement(const WINDOWPLACEMENT& placement)
{
    placement_ = placement;
    if (placement.showCmd != SW_HIDE)
        Show(placement.showCmd);
    return true;
}

void HeadlessPointer(HWND window, std::uint32_t msg, int x, int y, std::int32_t buttons)
{
    static_cast<HeadlessHost&>(*window->Host()).Deliver(msg, buttons, MakePointParam(x, y));
}

void HeadlessClick(HWND window, int x, int y)
{
    HeadlessPointer(window, WM_LBUTTONDOWN, x, y, MK_LBUTTON);
    HeadlessPointer(window, WM_LBUTTONUP, x, y, 0);
}
