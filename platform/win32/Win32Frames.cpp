#include "platform/win32/Win32Frames.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace win32 {
namespace {

constexpr std::int64_t kDefaultFrameNs = 1'000'000'000 / 60;
// Past the window's own user messages.
constexpr UINT kPaintSoon = WM_APP + 0x1001;

std::mutex pacesLock;
std::vector<FramePace*> paces;
std::atomic<int> systemLoops{0};

std::int64_t NowNs()
{
    static const std::int64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart / frequency * 1'000'000'000 + now.QuadPart % frequency * 1'000'000'000 / frequency;
}

// The high-resolution kind (Windows 10 1803 on) ends within a fraction of a millisecond; the
// plain kind on the system's tick, so a frame may come a tick late, never lost.
HANDLE MakeFrameTimer()
{
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    return timer != nullptr ? timer : CreateWaitableTimerW(nullptr, FALSE, nullptr);
}

// Waits for a message to this thread or until `untilNs`; false when the frame timer ended the
// wait, so that no message can be waiting unseen.
bool WaitForMessagesUntil(std::int64_t untilNs)
{
    if (untilNs == kNoFrame) {
        MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        return true;
    }
    const std::int64_t leftNs = untilNs - NowNs();
    if (leftNs <= 0)
        return true;
    static const HANDLE timer = MakeFrameTimer();
    if (timer == nullptr) {
        const auto ms = static_cast<DWORD>((leftNs + 999'999) / 1'000'000);
        MsgWaitForMultipleObjectsEx(0, nullptr, ms, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        return true;
    }
    // Relative: the timer's absolute times run on the wall clock, which may be set. Set again
    // only for another frame: a message that woke the loop before it leaves it running.
    static std::int64_t armedNs = kNoFrame;
    if (untilNs != armedNs) {
        LARGE_INTEGER due;
        due.QuadPart = -std::max<std::int64_t>(1, leftNs / 100);
        SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
        armedNs = untilNs;
    }
    // The timer comes first: a message already in the queue ends the wait at once instead.
    if (MsgWaitForMultipleObjectsEx(1, &timer, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE) != WAIT_OBJECT_0)
        return true;
    armedNs = kNoFrame;
    return false;
}

}  // namespace

FramePace::FramePace(HWND hwnd, std::function<void()> frame) : hwnd_(hwnd), frame_(std::move(frame))
{
    NoteRefresh(true);
    std::lock_guard<std::mutex> guard(pacesLock);
    paces.push_back(this);
}

FramePace::~FramePace()
{
    std::lock_guard<std::mutex> guard(pacesLock);
    paces.erase(std::remove(paces.begin(), paces.end(), this), paces.end());
}

void FramePace::Changed()
{
    dirty_.store(true);
    if ((!watching_.load() || systemLoops.load() > 0) && !asked_.exchange(true))
        PostMessageW(hwnd_, kPaintSoon, 0, 0);
}

void FramePace::PaintSoon()
{
    // From here a change asks again.
    asked_.store(false);
    if (systemLoops.load() == 0 && watching_.load() && NowNs() < nextFrameNs_)
        return;
    frame_();
}

void FramePace::Painting()
{
    // The picture taken next holds every change made so far.
    dirty_.store(false);
    nextFrameNs_ = NowNs() + frameNs_;
    watching_.store(true);
}

bool FramePace::Note(UINT msg)
{
    switch (msg) {
    case kPaintSoon:
        PaintSoon();
        return true;
    case WM_ENTERSIZEMOVE:
    case WM_ENTERMENULOOP:
        EnterSystemLoop();
        break;
    case WM_EXITSIZEMOVE:
    case WM_EXITMENULOOP:
        LeaveSystemLoop();
        break;
    case WM_WINDOWPOSCHANGED:
    case WM_DISPLAYCHANGE:
        NoteRefresh(msg == WM_DISPLAYCHANGE);
        break;
    default:
        break;
    }
    return false;
}

void FramePace::NoteRefresh(bool force)
{
    HMONITOR monitor = MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST);
    if (!force && monitor == monitor_)
        return;
    monitor_ = monitor;
    DWORD hz = 0;
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    if (monitor != nullptr && GetMonitorInfoW(monitor, &info) &&
        EnumDisplaySettingsW(info.szDevice, ENUM_CURRENT_SETTINGS, &mode))
        hz = mode.dmDisplayFrequency;
    if (hz <= 1) {
        // 0 and 1 stand for the hardware's default rate.
        HDC dc = GetDC(hwnd_);
        int caps = dc != nullptr ? GetDeviceCaps(dc, VREFRESH) : 0;
        if (dc != nullptr)
            ReleaseDC(hwnd_, dc);
        hz = caps > 1 ? static_cast<DWORD>(caps) : 0;
    }
    frameNs_ = hz > 1 ? 1'000'000'000 / static_cast<std::int64_t>(hz) : kDefaultFrameNs;
}

std::int64_t FramePace::Due(std::int64_t nowNs, bool& paint)
{
    paint = false;
    if (!watching_.load())
        return kNoFrame;
    if (nowNs < nextFrameNs_)
        return nextFrameNs_;
    // From here a change asks for a paint itself; one made before is seen in dirty_.
    watching_.store(false);
    paint = dirty_.load();
    return kNoFrame;
}

std::int64_t DueFrames(std::int64_t nowNs)
{
    std::vector<FramePace*> due;
    std::int64_t until = kNoFrame;
    {
        std::lock_guard<std::mutex> guard(pacesLock);
        for (FramePace* pace : paces) {
            bool paint = false;
            until = std::min(until, pace->Due(nowNs, paint));
            if (paint)
                due.push_back(pace);
        }
    }
    // Painted without the list's lock: a paint takes the UI lock. Only this thread adds and
    // removes windows, and a paint does neither.
    for (FramePace* pace : due)
        pace->Paint();
    // Each paint started a frame of its own, which the loop waits for too.
    return due.empty() ? until : DueFrames(NowNs());
}

void RunPacedLoop(const std::function<bool()>& stop)
{
    MSG msg;
    // After a wait the frame timer ended, the queue is looked at by the next wait alone: under
    // Wine each look reads the X connection.
    bool look = true;
    while (!stop()) {
        // Looked at before each message too: a stream of pointer moves delays no frame.
        const std::int64_t until = DueFrames(NowNs());
        if (look && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT)
                break;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            continue;
        }
        look = WaitForMessagesUntil(until);
    }
}

void EnterSystemLoop()
{
    systemLoops.fetch_add(1);
    std::vector<FramePace*> held;
    {
        std::lock_guard<std::mutex> guard(pacesLock);
        for (FramePace* pace : paces)
            if (pace->Held())
                held.push_back(pace);
    }
    for (FramePace* pace : held)
        pace->Paint();
}

void LeaveSystemLoop()
{
    int loops = systemLoops.load();
    while (loops > 0 && !systemLoops.compare_exchange_weak(loops, loops - 1)) {
    }
}

}  // namespace win32
