#include "timer/HTimer.h"

#include "platform/core/UILock.h"
#include "platform/services/TimerService.h"

#include <cassert>

THITimer::THITimer(TComponent* owner) : TComponent(owner)
{
    enabled_ = DefaultEnabled;
    interval_ = DefaultInterval;
}

THITimer::~THITimer()
{
    // Holding the UI lock, the event is cancelled between ticks: no tick is running, and none
    // reaches this timer afterwards.
    UIGuardUnlessHeld lock;
    // Clearing enabled_ first makes the following RestartTimer only kill any running event and
    // return before starting a new one.
    enabled_ = false;
    RestartTimer();
}

void THITimer::SetEnabled(bool value)
{
    UIGuardUnlessHeld lock;
    // An unchanged value returns early, so the running period is not restarted.
    if (value == enabled_)
        return;
    enabled_ = value;
    RestartTimer();
}

void THITimer::SetInterval(std::uint32_t value)
{
    UIGuardUnlessHeld lock;
    if (value == interval_)
        return;
    interval_ = value;
    RestartTimer();
}

void THITimer::SetOnTimer(TNotifyEvent handler)
{
    UIGuardUnlessHeld lock;
    onTimer_ = std::move(handler);
}

void THITimer::Loaded()
{
    UIGuardUnlessHeld lock;
    TComponent::Loaded();
    RestartTimer();
}

void THITimer::Tick()
{
    assert(UILock::HeldByThisThread());
    if (onTimer_)
        onTimer_(this);
}

void THITimer::TimerCallback(std::uint32_t /*id*/, std::uint32_t /*msg*/, std::uintptr_t user,
                             std::uintptr_t /*reserved1*/, std::uintptr_t /*reserved2*/)
{
    // user holds the this pointer that RestartTimer passed to timeSetEvent.
    reinterpret_cast<THITimer*>(user)->Tick();
}

void THITimer::RestartTimer()
{
    // The old event is always killed first, so each timer owns at most one event.
    if (timerID_ != 0) {
        timeKillEvent(timerID_);
        timerID_ = 0;
    }
    // No event is scheduled while disabled, with a zero interval, or without a handler.
    if (!enabled_)
        return;
    if (interval_ == 0)
        return;
    if (!onTimer_)
        return;
    // The interval serves as both delay and resolution, e.g. 100 gives a 100 ms period at 100 ms
    // resolution.
    timerID_ = timeSetEvent(interval_, interval_, &THITimer::TimerCallback, reinterpret_cast<std::uintptr_t>(this),
                            TIME_PERIODIC);
    // A zero id means scheduling failed.
    if (timerID_ == 0)
        throw EHITimerError("No timer available");
}
