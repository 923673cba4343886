#include "platform/web/WebWindowSystem.h"

#include "platform/core/UILock.h"
#include "platform/services/Cursor.h"
#include "platform/web/WebPage.h"
#include "platform/window/ChangedAreas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <utility>

namespace {

std::int64_t NowNs()
{
    return static_cast<std::int64_t>(std::llround(web::NowMs() * 1e6));
}

void AppendJsonString(std::string& out, const std::string& text)
{
    out += '"';
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
}

void AppendJsonBox(std::string& out, std::initializer_list<int> values)
{
    out += '[';
    for (int v : values) {
        out += std::to_string(v);
        out += ',';
    }
    out.back() = ']';
}

// The list as the page's probe gives it to tests: made only when asked, so that a frame pays
// for the commands it paints and nothing more.
std::string DescribeForProbe(const DrawList& list)
{
    std::string out = "[";
    for (const DrawCommand& c : list) {
        bool fill = c.kind == DrawCommand::Kind::FillRect;
        out += fill ? R"({"kind":"fill","rect":)" : R"({"kind":"text","rect":)";
        if (fill)
            AppendJsonBox(out, {c.rect.left, c.rect.top, c.rect.right, c.rect.bottom});
        else
            AppendJsonBox(out, {c.rect.left, c.rect.top});
        out += R"(,"clip":)";
        AppendJsonBox(out, {c.clip.left, c.clip.top, c.clip.right, c.clip.bottom});
        char color[32];
        std::snprintf(color, sizeof color, R"(,"color":"#%06x")", static_cast<unsigned>(c.color & 0xffffff));
        out += color;
        if (!fill) {
            out += R"(,"font":{"name":)";
            AppendJsonString(out, c.font.Name);
            out += R"(,"em":)" + std::to_string(c.font.EmPixels()) + R"(,"bold":)" + (c.font.Bold ? "true" : "false");
            out += R"(},"text":)";
            AppendJsonString(out, c.text);
        }
        out += "},";
    }
    if (out.back() == ',')
        out.back() = ']';
    else
        out += ']';
    return out;
}

// The game's message for a record of the page's input.
struct GameMessage {
    std::uint32_t msg = 0;  // none for a record that tells the game nothing
    std::int32_t wParam = 0;
};

// The pointer's buttons as the page numbers them (PointerEvent.buttons), with the game's names.
struct PointerButton {
    int bit;
    std::int32_t held;
    std::uint32_t down;
    std::uint32_t up;
};
constexpr PointerButton kButtons[] = {{1, MK_LBUTTON, WM_LBUTTONDOWN, WM_LBUTTONUP},
                                      {2, MK_RBUTTON, WM_RBUTTONDOWN, WM_RBUTTONUP},
                                      {4, MK_MBUTTON, WM_MBUTTONDOWN, WM_MBUTTONUP}};

// A move, or a button that went down or up, carries the buttons held after it and the keys.
GameMessage MessageOf(const web::Input& input)
{
    std::int32_t held = (input.shift ? MK_SHIFT : 0) | (input.ctrl ? MK_CONTROL : 0);
    for (const PointerButton& b : kButtons)
        if ((input.buttons & b.bit) != 0)
            held |= b.held;
    switch (input.kind) {
    case web::InputKind::Move:
        return {WM_MOUSEMOVE, held};
    case web::InputKind::Down:
    case web::InputKind::Up:
        for (const PointerButton& b : kButtons)
            if (b.bit == input.button)
                return {input.kind == web::InputKind::Down ? b.down : b.up, held};
        return {};
    case web::InputKind::Leave:
        return {WM_MOUSELEAVE, 0};
    case web::InputKind::Focus:
        return {WM_ACTIVATE, 1};
    case web::InputKind::Blur:
        return {WM_ACTIVATE, 0};
    }
    return {};
}

}  // namespace

// A top-level window. The main one draws on the canvas; a page has no other place to put a
// window, so any other is a record that nobody sees. Its placement is kept as given: the saver
// reads and writes it without anything moving.
class WebHost final : public WindowHost {
public:
    WebHost(WebWindowSystem& system, const WindowParams& params) : system_(system), params_(params)
    {
        placement_.showCmd = SW_SHOWNORMAL;
        placement_.ptMinPosition = {-1, -1};
        placement_.ptMaxPosition = {-1, -1};
        placement_.rcNormalPosition = {params.left, params.top, params.left + params.clientWidth + 2 * kFrameBorder,
                                       params.top + params.clientHeight + 2 * kFrameBorder + kCaptionHeight};
        system_.hosts_.push_back(this);
    }

    ~WebHost() override
    {
        std::erase(system_.hosts_, this);
        if (system_.drawn_ == this)
            system_.drawn_ = nullptr;
    }

    void SetCaption(const std::string&) override {}
    void Show(std::uint32_t showCmd) override
    {
        // A window shown is told whether it is active, as a desktop's is: the page's focus
        // events only tell of changes.
        if (!visible_ && showCmd != SW_HIDE && params_.mainWindow)
            announceFocus_ = true;
        visible_ = showCmd != SW_HIDE;
        stale_ = true;
        dirty_ = true;
    }
    bool Visible() const override { return visible_; }
    bool GetPlacement(WINDOWPLACEMENT& placement) override
    {
        placement = placement_;
        placement.length = sizeof(WINDOWPLACEMENT);
        placement.flags = 0;
        return true;
    }
    bool SetPlacement(const WINDOWPLACEMENT& placement) override
    {
        placement_ = placement;
        if (placement.showCmd != SW_HIDE)
            Show(placement.showCmd);
        return true;
    }
    // A page is never minimised; a hidden page stops the game's clock instead.
    bool IsIconic() override { return false; }
    void Invalidate() override { dirty_ = true; }

    bool MainWindow() const { return params_.mainWindow; }
    const DrawList& Shown() const { return shown_; }
    bool Drawn() const { return params_.mainWindow && visible_; }
    bool Dirty() const { return dirty_ && Drawn(); }
    void MarkStale()
    {
        stale_ = true;
        dirty_ = true;
    }
    void Deliver(const web::Input& input)
    {
        if (const GameMessage m = MessageOf(input); m.msg != 0)
            DeliverInput(params_, m.msg, m.wParam, MakePointParam(input.x, input.y));
    }
    // The box takes the activation while it is up, as a desktop's box window does; after it the
    // page's own focus is told again.
    void Deactivate()
    {
        announceFocus_ = false;
        if (visible_)
            DeliverInput(params_, WM_ACTIVATE, 0, 0);
    }
    void ReannounceFocus() { announceFocus_ = visible_; }
    void AnnounceFocus()
    {
        if (!announceFocus_)
            return;
        announceFocus_ = false;
        DeliverInput(params_, WM_ACTIVATE, web::HasFocus() ? 1 : 0, 0);
    }

    // Copies the list under the lock and paints again only where it differs from the one shown:
    // a ball step costs the ball's two boxes, not a frame of large texts.
    void Draw()
    {
        if (!dirty_ || !Drawn())
            return;
        dirty_ = false;
        list_.clear();
        {
            std::optional<UIGuard> guard;
            if (!UILock::HeldByThisThread())
                guard.emplace();
            if (params_.paint)
                params_.paint(list_);
        }
        const RECT bounds{0, 0, params_.clientWidth, params_.clientHeight};
        std::vector<RECT> areas = stale_ ? std::vector<RECT>{bounds} : ChangedAreas(shown_, list_, bounds);
        if (areas.empty())
            return;
        stale_ = false;
        web::BeginFrame(params_.clientWidth, params_.clientHeight);
        for (const RECT& a : areas)
            web::AddArea(a.left, a.top, a.right, a.bottom);
        for (const DrawCommand& c : list_) {
            const RECT reach = CommandReach(c);
            if (std::none_of(areas.begin(), areas.end(),
                             [&](const RECT& a) { return !IsRectEmpty(IntersectRect(a, reach)); }))
                continue;
            if (c.kind == DrawCommand::Kind::FillRect)
                web::Fill(c.rect.left, c.rect.top, c.rect.right, c.rect.bottom, c.clip.left, c.clip.top, c.clip.right,
                          c.clip.bottom, c.color);
            else
                web::Text(c.rect.left, c.rect.top, c.clip.left, c.clip.top, c.clip.right, c.clip.bottom, c.font.Name,
                          c.font.EmPixels(), c.font.Bold, c.color, c.text);
        }
        web::EndFrame();
        system_.drawn_ = this;
        std::swap(list_, shown_);
    }

private:
    WebWindowSystem& system_;
    WindowParams params_;
    WINDOWPLACEMENT placement_;
    bool visible_ = false;
    bool dirty_ = true;
    bool stale_ = true;  // the canvas lost its pixels (refitted) or shows another window's
    bool announceFocus_ = false;
    DrawList list_;
    DrawList shown_;
};

WebWindowSystem::WebWindowSystem() : timers_([] { return NowNs(); })
{
    SetTimerService(&timers_);
    SetCursorVisibilityHook([](bool visible) { web::SetPointerVisible(visible); });
    web::ProvideDrawList([this] { return DescribeForProbe(drawn_ != nullptr ? drawn_->Shown() : DrawList{}); });
}

WebWindowSystem::~WebWindowSystem()
{
    SetCursorVisibilityHook(nullptr);
    web::ProvideDrawList(nullptr);
    web::SetPointerVisible(true);
    if (&CurrentTimerService() == &timers_)
        SetTimerService(nullptr);
}

std::unique_ptr<WindowHost> WebWindowSystem::CreateHost(NativeWindow&, const WindowParams& params)
{
    return std::make_unique<WebHost>(*this, params);
}

WebHost* WebWindowSystem::MainHost()
{
    for (WebHost* host : hosts_)
        if (host->MainWindow())
            return host;
    return nullptr;
}

void WebWindowSystem::Pump()
{
    bool hidden = false;
    double atMs = 0;
    while (web::NextVisibilityChange(hidden, atMs)) {
        auto at = static_cast<std::int64_t>(std::llround(atMs * 1e6));
        if (hidden)
            timers_.Stop(at);
        else
            timers_.Resume(at);
    }
    if (int ticks = timers_.FireDue(NowNs()); ticks > 0)
        web::NoteTicks(ticks);
    // Input to the game is dropped while a box is up, as the desktop's disabled windows drop it,
    // and the page's focus with it: the box holds the activation until it closes.
    if (WebHost* host = MainHost(); host != nullptr && modalDepth_ == 0)
        host->AnnounceFocus();
    for (web::Input input; web::NextInput(input);)
        if (WebHost* host = MainHost(); host != nullptr && modalDepth_ == 0)
            host->Deliver(input);
    if (web::TakeRefit())
        for (WebHost* host : hosts_)
            host->MarkStale();
    if (web::TakeFrame())
        for (WebHost* host : hosts_)
            host->Draw();
}

void WebWindowSystem::Wait()
{
    if (std::any_of(hosts_.begin(), hosts_.end(), [](WebHost* host) { return host->Dirty(); }))
        web::RequestFrame();
    if (web::HasWork())
        return;
    const auto ms = [](std::int64_t ns) {
        return ns == LoopTimerService::kNever ? -1.0 : static_cast<double>(ns) / 1e6;
    };
    web::WaitForWork(ms(timers_.NextDeadline()), ms(timers_.ShortestPeriod()));
}

void WebWindowSystem::RunMessageLoop(const std::function<bool()>& stop)
{
    while (!stop()) {
        posted_.RunAll();
        if (stop())
            break;
        Pump();
        if (stop())
            break;
        Wait();
    }
}

void WebWindowSystem::Wake()
{
    web::WakeLoop();
}

void WebWindowSystem::Post(std::function<void()> work)
{
    posted_.Add(std::move(work));
    web::WakeLoop();
}

int WebWindowSystem::MessageBox(const std::string& text, const std::string& caption, unsigned, bool)
{
    // Owned or not, the page's dialog is modal for the whole page: the canvas gets no input
    // while it is up, and the ticks and frames go on from this wait.
    ++modalDepth_;
    // The game behind it is no longer the active window: its clips are not heard.
    if (WebHost* host = MainHost(); host != nullptr && modalDepth_ == 1)
        host->Deactivate();
    web::ShowBox(text, caption);
    while (web::BoxOpen()) {
        Pump();
        if (!web::BoxOpen())
            break;
        Wait();
    }
    --modalDepth_;
    if (WebHost* host = MainHost(); host != nullptr && modalDepth_ == 0)
        host->ReannounceFocus();
    return IDOK;
}

TSize WebWindowSystem::MeasureText(const TFont& font, const std::string& text)
{
    return {web::MeasureText(font.Name, font.EmPixels(), font.Bold, text), font.EmPixels()};
}

std::vector<RECT> WebWindowSystem::WorkAreas()
{
    int width = 0, height = 0;
    web::WorkArea(width, height);
    return {{0, 0, width, height}};
}

void WebWindowSystem::YieldDuringStart()
{
    web::YieldDuringStart();
}

void EndWebProgram(int exitCode)
{
    web::Ended(exitCode);
}
