#include "platform/services/DeadlineWaiter.h"

#include <windows.h>
// After <windows.h>, which it needs.
#include <mmsystem.h>

#include <algorithm>
#include <cstdlib>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

std::int64_t CounterFrequency()
{
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f.QuadPart;
}

// Both waiters end a wait on either of two handles: the timer's and the wake event's.
class EventWaiter : public DeadlineWaiter {
public:
    explicit EventWaiter(HANDLE timer) : timer_(timer), wake_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
    ~EventWaiter() override
    {
        CloseHandle(wake_);
        CloseHandle(timer_);
    }
    bool Ready() const { return timer_ != nullptr && wake_ != nullptr; }

    bool Wait() override
    {
        HANDLE handles[2] = {timer_, wake_};
        return WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0;
    }
    void Wake() override { SetEvent(wake_); }

protected:
    HANDLE timer_;
    HANDLE wake_;
};

// A waitable timer; the high-resolution kind (Windows 10 1803 on) keeps to tenths of a
// millisecond without raising the system's tick rate, the plain kind needs the tick at 1 ms.
// Set relative to now: its absolute times run on the wall clock, which may be put back or
// forward, while the service's deadlines are absolute on the monotonic clock and so never drift.
//
// Each setting is a call into the system (under Wine a round trip to its server), so wakes a
// whole number of milliseconds apart, as a periodic event's are, set the timer periodic once and
// let it run while the times asked for stay on its course.
class WaitableTimerWaiter final : public EventWaiter {
public:
    WaitableTimerWaiter(HANDLE timer, bool highResolution)
        : EventWaiter(timer), raisedTickRate_(!highResolution && timeBeginPeriod(1) == TIMERR_NOERROR)
    {
    }
    ~WaitableTimerWaiter() override
    {
        if (raisedTickRate_)
            timeEndPeriod(1);
    }
    void Arm(std::int64_t wakeAtNs) override
    {
        const std::int64_t previousNs = askedNs_;
        askedNs_ = wakeAtNs;
        if (periodNs_ > 0 && wakeAtNs != kNever && runsLeft_ > 0 && std::llabs(wakeAtNs - nextNs_) <= kSlackNs) {
            --runsLeft_;
            return;
        }
        // An end of a course that no wait took would end the next wait at once: neither setting
        // nor cancelling the timer takes it back (not under Wine at least).
        if (periodNs_ > 0 || wakeAtNs == kNever)
            CancelWaitableTimer(timer_);
        if (periodNs_ > 0)
            WaitForSingleObject(timer_, 0);
        periodNs_ = 0;
        if (wakeAtNs == kNever)
            return;
        // The period from the step since the time asked before, when that is whole milliseconds.
        constexpr std::int64_t nsPerMs = 1'000'000;
        const std::int64_t stepNs = previousNs == kNever ? 0 : wakeAtNs - previousNs;
        const std::int64_t ms = (stepNs + nsPerMs / 2) / nsPerMs;
        const bool periodic = ms >= 1 && ms <= kMaxPeriodMs && std::llabs(stepNs - ms * nsPerMs) <= kSlackNs;
        LARGE_INTEGER due;
        due.QuadPart = -std::max<std::int64_t>(1, (wakeAtNs - MonotonicNs()) / 100);
        SetWaitableTimer(timer_, &due, periodic ? static_cast<LONG>(ms) : 0, nullptr, nullptr, FALSE);
        periodNs_ = periodic ? ms * nsPerMs : 0;
        nextNs_ = wakeAtNs;
        // Set afresh now and then, so that the timer's clock and the counter cannot part.
        runsLeft_ = kRunsPerSetting;
    }
    bool Wait() override
    {
        const bool fired = EventWaiter::Wait();
        // Each end of the timer seen here is one of its course; two ends while no one waited
        // signal once, and the next time asked is then off the course and sets the timer afresh.
        if (fired)
            nextNs_ += periodNs_;
        return fired;
    }

private:
    static constexpr std::int64_t kSlackNs = 10'000;
    static constexpr std::int64_t kMaxPeriodMs = 1000;
    static constexpr int kRunsPerSetting = 250;
    bool raisedTickRate_;
    std::int64_t askedNs_ = kNever;
    std::int64_t nextNs_ = kNever;
    std::int64_t periodNs_ = 0;
    int runsLeft_ = 0;
};

// The multimedia timer's one-shot event, which sets an event object when it runs out. It counts
// whole milliseconds, rounded up here so that it does not fire before its time; the service's
// learnt lead and spin cover the rest.
class MultimediaWaiter final : public EventWaiter {
public:
    MultimediaWaiter() : EventWaiter(CreateEventW(nullptr, FALSE, FALSE, nullptr))
    {
        TIMECAPS caps{};
        if (timeGetDevCaps(&caps, sizeof caps) == MMSYSERR_NOERROR)
            period_ = std::max<UINT>(1, caps.wPeriodMin);
        timeBeginPeriod(period_);
    }
    ~MultimediaWaiter() override
    {
        Cancel();
        timeEndPeriod(period_);
    }
    void Arm(std::int64_t wakeAtNs) override
    {
        Cancel();
        ResetEvent(timer_);
        if (wakeAtNs == kNever)
            return;
        constexpr std::int64_t nsPerMs = 1'000'000;
        const std::int64_t ms = std::max<std::int64_t>(1, (wakeAtNs - MonotonicNs() + nsPerMs - 1) / nsPerMs);
        event_ = timeSetEvent(static_cast<UINT>(ms), period_, reinterpret_cast<LPTIMECALLBACK>(timer_), 0,
                              TIME_ONESHOT | TIME_CALLBACK_EVENT_SET | TIME_KILL_SYNCHRONOUS);
    }
    bool Wait() override
    {
        const bool fired = EventWaiter::Wait();
        // A one-shot event that ran out is gone, and its number may be given to another timer.
        if (fired)
            event_ = 0;
        return fired;
    }

private:
    void Cancel()
    {
        if (event_ != 0)
            timeKillEvent(event_);
        event_ = 0;
    }
    UINT period_ = 1;
    MMRESULT event_ = 0;
};

}  // namespace

std::int64_t MonotonicNs()
{
    static const std::int64_t frequency = CounterFrequency();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // Split, so that the product cannot overflow after a long uptime.
    const std::int64_t seconds = now.QuadPart / frequency;
    const std::int64_t rest = now.QuadPart % frequency;
    return seconds * 1'000'000'000 + rest * 1'000'000'000 / frequency;
}

std::unique_ptr<DeadlineWaiter> DeadlineWaiter::Create()
{
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    const bool highResolution = timer != nullptr;
    if (timer == nullptr)
        timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    auto waiter = std::make_unique<WaitableTimerWaiter>(timer, highResolution);
    return waiter->Ready() ? std::move(waiter) : nullptr;
}

std::unique_ptr<DeadlineWaiter> CreateMultimediaWaiter()
{
    auto waiter = std::make_unique<MultimediaWaiter>();
    return waiter->Ready() ? std::move(waiter) : nullptr;
}
