#include "platform/services/DeadlineWaiter.h"

#include <ctime>

// A page has one thread and nothing to sleep on: its message loop fires the timer events from
// its own waits, so the threaded service gets no waiter here and refuses every event.

std::int64_t MonotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

std::unique_ptr<DeadlineWaiter> DeadlineWaiter::Create()
{
    return nullptr;
}
