// The Windows deadline waiter on its own: whether its timer is set afresh for each wake or keeps
// a periodic course between them, a wait ends at the time asked for, never well before it, and
// a cancelled course ends no wait.

#include "platform/services/DeadlineWaiter.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

constexpr std::int64_t kMs = 1'000'000;
// A timer may end a little before the counter reaches its time; a wait that ended on a mark left
// from an earlier time would be milliseconds early.
constexpr std::int64_t kEarlyNs = kMs / 2;

// Wakes the waiter after `ms` unless let go first, so that a wait the timer never ends fails
// the test instead of hanging it.
class Watchdog {
public:
    Watchdog(DeadlineWaiter& waiter, DWORD ms)
        : done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)), thread_([this, &waiter, ms] {
              if (WaitForSingleObject(done_, ms) == WAIT_TIMEOUT)
                  waiter.Wake();
          })
    {
    }
    ~Watchdog()
    {
        SetEvent(done_);
        thread_.join();
        CloseHandle(done_);
    }

private:
    HANDLE done_;
    std::thread thread_;
};

// Arms for `atNs` and waits; the timer must end the wait, and not before its time.
void WaitsUntil(DeadlineWaiter& waiter, std::int64_t atNs)
{
    waiter.Arm(atNs);
    Watchdog watchdog(waiter, 2000);
    ASSERT_TRUE(waiter.Wait()) << "the timer never ended the wait";
    EXPECT_GE(MonotonicNs(), atNs - kEarlyNs);
}

TEST(DeadlineWaiter, EndsEachWaitAtItsTimeOnAndOffAPeriodicCourse)
{
    std::unique_ptr<DeadlineWaiter> waiter = DeadlineWaiter::Create();
    ASSERT_NE(waiter, nullptr);
    std::int64_t at = MonotonicNs() + 4 * kMs;
    // Four milliseconds apart, as a periodic event's ticks.
    for (int tick = 0; tick < 6; ++tick, at += 4 * kMs)
        WaitsUntil(*waiter, at);
    // Two ends of the course pass while no one waits; the next time asked is off it.
    Sleep(12);
    WaitsUntil(*waiter, MonotonicNs() + 7 * kMs + kMs / 2);
    // Off course from the start: a step that is no whole number of milliseconds.
    at = MonotonicNs() + 3 * kMs;
    for (int tick = 0; tick < 3; ++tick, at += 2 * kMs + kMs / 3)
        WaitsUntil(*waiter, at);
}

TEST(DeadlineWaiter, NoWaitEndsOnACancelledCourse)
{
    std::unique_ptr<DeadlineWaiter> waiter = DeadlineWaiter::Create();
    ASSERT_NE(waiter, nullptr);
    std::int64_t at = MonotonicNs() + 2 * kMs;
    for (int tick = 0; tick < 3; ++tick, at += 2 * kMs)
        WaitsUntil(*waiter, at);
    waiter->Arm(DeadlineWaiter::kNever);
    // Only the wake ends it, well after the course's next ends.
    Watchdog wake(*waiter, 30);
    EXPECT_FALSE(waiter->Wait());
}

}  // namespace
