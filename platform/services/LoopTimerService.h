#pragma once

#include "platform/services/TimerService.h"

#include <climits>
#include <cstdint>
#include <functional>
#include <vector>

// The timer service of a program with one thread (the page's): no thread of its own, the message
// loop fires what is due from its waits. Each event's deadlines lie on its own grid (the n-th call
// of an event started at t0 with period p is due at t0 + n * p), so calls that come late in one
// wait come early in the next and the game keeps its speed whatever the loop's pace. Due events
// fire in deadline order (equal deadlines in creation order), each under the UI lock; a cancelled
// event is never called back, also when another event's call cancelled it in the same round.
//
// The clock can stop (a hidden page gets no frames): while it is stopped nothing is due, and when
// it resumes every deadline has moved on by the time it stood, so the game goes on where it
// stopped instead of catching up in a burst. An event that falls more than kMaxLateNs behind (the
// page stalled without hiding) skips ahead on its grid instead of firing every missed call.
//
// Every call comes from the loop's one thread; an event started or changed inside a call counts
// its first delay from that call's deadline, so a chain of calls does not drift with the wait.
class LoopTimerService final : public TimerService {
public:
    // The monotonic clock, in nanoseconds.
    using Clock = std::function<std::int64_t()>;
    static constexpr std::int64_t kNever = INT64_MAX;
    static constexpr std::int64_t kMaxLateNs = 250'000'000;

    explicit LoopTimerService(Clock clock);
    ~LoopTimerService() override;
    LoopTimerService(const LoopTimerService&) = delete;
    LoopTimerService& operator=(const LoopTimerService&) = delete;

    std::uint32_t SetEvent(std::uint32_t delayMs, std::uint32_t resolutionMs, TimerCallbackFn callback,
                           std::uintptr_t user, std::uint32_t flags) override;
    void KillEvent(std::uint32_t id) override;

    // Calls every event due at `nowNs` (on the clock), in deadline order; gives how many calls
    // were made.
    int FireDue(std::int64_t nowNs);
    // When the next call is due, on the clock; kNever when nothing is registered or the clock
    // is stopped.
    std::int64_t NextDeadline() const;
    // The shortest period among the periodic events; kNever when there is none.
    std::int64_t ShortestPeriod() const;

    // Stops the clock at `nowNs`; a second Stop changes nothing.
    void Stop(std::int64_t nowNs);
    // Starts it again at `nowNs`: every deadline moves on by the time it stood.
    void Resume(std::int64_t nowNs);
    bool Stopped() const { return stopped_; }

private:
    struct Event {
        std::uint32_t id;
        bool periodic;
        std::int64_t periodNs;
        std::int64_t deadlineNs;  // on the service's own time, which stands while stopped
        TimerCallbackFn callback;
        std::uintptr_t user;
    };

    // The service's time at a reading of the clock.
    std::int64_t ServiceTime(std::int64_t clockNs) const { return stopped_ ? stoppedAt_ : clockNs - standing_; }

    Clock clock_;
    std::vector<Event> events_;  // in creation order
    std::uint32_t lastId_ = 0;
    std::int64_t standing_ = 0;  // how long the clock has stood in all
    std::int64_t stoppedAt_ = 0;
    bool stopped_ = false;
    // The deadline of the call under way, the time events started inside it count from.
    std::int64_t firingAt_ = -1;
};
