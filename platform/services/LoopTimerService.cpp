/*
 * Runs timers from a single-threaded message loop. SetEvent appends events to a vector kept in
 * creation order. The loop calls FireDue from its waits and asks NextDeadline how long it may
 * sleep. Stop and Resume move the service's own time, which every deadline is kept on. standing_
 * and stoppedAt_ convert between the clock and that time, and firingAt_ is set only while a
 * callback runs, so events started inside it count from its deadline.
 */
#include "platform/services/LoopTimerService.h"

#include "platform/core/UILock.h"
#include "platform/services/TickError.h"

#include <algorithm>
#include <optional>
#include <utility>

LoopTimerService::LoopTimerService(Clock clock) : clock_(std::move(clock)) {}

LoopTimerService::~LoopTimerService()
{
    // Only clears the registration when it still points here, so a service registered later is
    // left in place.
    if (&CurrentTimerService() == this)
        SetTimerService(nullptr);
}

std::uint32_t LoopTimerService::SetEvent(std::uint32_t delayMs, std::uint32_t /*resolutionMs*/,
                                         TimerCallbackFn callback, std::uintptr_t user, std::uint32_t flags)
{
    if (delayMs == 0 || callback == nullptr)
        return 0;
    // Skips 0, which SetEvent returns for failure, and any id still held by a live event after the
    // counter wraps.
    do {
        ++lastId_;
    } while (lastId_ == 0 ||
             std::any_of(events_.begin(), events_.end(), [&](const Event& e) { return e.id == lastId_; }));
    const std::int64_t period = static_cast<std::int64_t>(delayMs) * 1'000'000;
    // A call due at 100 ms that runs at 103 ms and starts a 10 ms event gets a deadline of 110 ms,
    // not 113 ms.
    const std::int64_t start = firingAt_ >= 0 ? firingAt_ : ServiceTime(clock_());
    events_.push_back({lastId_, (flags & TIME_PERIODIC) != 0, period, start + period, callback, user});
    return lastId_;
}

void LoopTimerService::KillEvent(std::uint32_t id)
{
    std::erase_if(events_, [id](const Event& e) { return e.id == id; });
}

int LoopTimerService::FireDue(std::int64_t nowNs)
{
    if (stopped_)
        return 0;
    const std::int64_t now = ServiceTime(nowNs);
    int calls = 0;
    for (;;) {
        // The first event in creation order among those with the earliest deadline, looked for
        // again after every call: a call may have cancelled or started any event.
        auto due = std::min_element(events_.begin(), events_.end(),
                                    [](const Event& a, const Event& b) { return a.deadlineNs < b.deadlineNs; });
        if (due == events_.end() || due->deadlineNs > now)
            break;
        // A copy, because erase invalidates `due` and the callback may change the vector.
        const Event fired = *due;
        if (fired.periodic) {
            std::int64_t next = fired.deadlineNs + fired.periodNs;
            // Period 10 ms, deadline 0, now 400 ms: next is 10 ms and 390 ms behind, so it moves
            // by 39 * 10 + 10 ms to 410 ms, the first grid point after now.
            if (now - next > kMaxLateNs)
                next += (now - next) / fired.periodNs * fired.periodNs + fired.periodNs;
            due->deadlineNs = next;
        } else {
            events_.erase(due);
        }
        ++calls;
        firingAt_ = fired.deadlineNs;
        {
            std::optional<UIGuard> guard;
            // Takes the UI lock only when this thread does not already hold it.
            if (!UILock::HeldByThisThread())
                guard.emplace();
            try {
                fired.callback(fired.id, 0, fired.user, 0, 0);
            } catch (...) {
                ReportCurrentTickError();
            }
        }
        // Outside a call, SetEvent reads the clock instead.
        firingAt_ = -1;
    }
    return calls;
}

std::int64_t LoopTimerService::NextDeadline() const
{
    if (stopped_ || events_.empty())
        return kNever;
    auto next = std::min_element(events_.begin(), events_.end(),
                                 [](const Event& a, const Event& b) { return a.deadlineNs < b.deadlineNs; });
    // Deadlines are on service time; adding the time the clock stood turns them back into clock
    // time.
    return next->deadlineNs + standing_;
}

std::int64_t LoopTimerService::ShortestPeriod() const
{
    std::int64_t shortest = kNever;
    for (const Event& e : events_)
        if (e.periodic)
            shortest = std::min(shortest, e.periodNs);
    return shortest;
}

void LoopTimerService::Stop(std::int64_t nowNs)
{
    if (stopped_)
        return;
    // Service time at the stop, which ServiceTime gives for as long as the clock stands.
    stoppedAt_ = nowNs - standing_;
    stopped_ = true;
}

void LoopTimerService::Resume(std::int64_t nowNs)
{
    if (!stopped_)
        return;
    // Stop at clock 5 s with nothing stood before, so stoppedAt_ is 5 s; resume at 8 s and
    // standing_ becomes 3 s, so ServiceTime(8 s) is 5 s again.
    standing_ = nowNs - stoppedAt_;
    stopped_ = false;
}
