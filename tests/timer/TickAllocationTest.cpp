// A tick allocates nothing: not the service's loop, not the component's forwarding, not the
// call of the handler. Counted by the counting operator new, per thread.
#include "tests/support/WaitFor.h"

#include "platform/services/PreciseTimerService.h"
#include "tests/support/CountingNew.h"
#include "timer/HTimer.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <new>

namespace {

TEST(TimerTick, AllocatesNothing)
{
    PreciseTimerService service;
    SetTimerService(&service);
    constexpr int warmUp = 5;
    std::array<long, 40> seen{};
    std::atomic<int> ticks{0};
    {
        THITimer timer(nullptr);
        timer.SetInterval(1);
        timer.SetOnTimer([&](TComponent*) {
            int n = ticks.load();
            if (n < static_cast<int>(seen.size()))
                seen[static_cast<std::size_t>(n)] = AllocationsThisThread();  // the service thread's count
            ticks.store(n + 1);
        });
        timer.Loaded();
        ASSERT_TRUE(WaitFor([&] { return ticks.load() >= static_cast<int>(seen.size()); }));
    }
    SetTimerService(nullptr);
    for (std::size_t i = warmUp; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], seen[warmUp]) << "tick " << i;
}

}  // namespace
