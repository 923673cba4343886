#pragma once

#include <climits>
#include <cstdint>
#include <memory>

// What the precise timer service needs of the system: the monotonic clock, and a sleep to an
// absolute time on it that another thread can cut short. A timerfd and an eventfd on Linux, a
// high-resolution waitable timer and an event on Windows.
std::int64_t MonotonicNs();

class DeadlineWaiter {
public:
    static constexpr std::int64_t kNever = INT64_MAX;
    // nullptr when the system gives no timer.
    static std::unique_ptr<DeadlineWaiter> Create();
    virtual ~DeadlineWaiter() = default;
    // The next wait ends at `wakeAtNs` on the monotonic clock (kNever: only a Wake ends it).
    virtual void Arm(std::int64_t wakeAtNs) = 0;
    // Sleeps until the armed time or a Wake; true when the armed time ended it.
    virtual bool Wait() = 0;
    // Ends the current or the next Wait; callable from any thread.
    virtual void Wake() = 0;
};

#ifdef _WIN32
// The other Windows way, on the multimedia timer's one-shot events, for measuring the two.
std::unique_ptr<DeadlineWaiter> CreateMultimediaWaiter();
#endif
