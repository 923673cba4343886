// The one-thread timer service the page's message loop fires: deadlines on each event's grid,
// deadline order, cancellation within a round, and a clock that stops while the page is hidden.
#include "tests/support/CaseName.h"

#include "platform/core/UILock.h"
#include "platform/services/LoopTimerService.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t kMs = 1'000'000;

// A service on a clock the test sets, and a log of the calls by event name.
class LoopTimer : public ::testing::Test {
protected:
    LoopTimerService service{[this] { return clock; }};
    std::int64_t clock = 0;
    std::vector<std::string> log;
    std::map<std::string, std::function<void()>> actions;  // run inside a named event's call

    struct Named {
        LoopTimer* test;
        std::string name;
    };
    std::vector<std::unique_ptr<Named>> names;

    static void Callback(std::uint32_t, std::uint32_t, std::uintptr_t user, std::uintptr_t, std::uintptr_t)
    {
        auto* named = reinterpret_cast<Named*>(user);
        named->test->log.push_back(named->name + (UILock::HeldByThisThread() ? "" : " (unlocked)"));
        if (auto it = named->test->actions.find(named->name); it != named->test->actions.end())
            it->second();
    }

    std::uint32_t Start(const std::string& name, std::uint32_t ms, bool periodic = true)
    {
        names.push_back(std::make_unique<Named>(Named{this, name}));
        return service.SetEvent(ms, 1, &Callback, reinterpret_cast<std::uintptr_t>(names.back().get()),
                                periodic ? TIME_PERIODIC : TIME_ONESHOT);
    }

    // Fires what is due at `ms` and gives the calls made there.
    std::vector<std::string> At(std::int64_t ms)
    {
        clock = ms * kMs;
        log.clear();
        int calls = service.FireDue(clock);
        EXPECT_EQ(calls, static_cast<int>(log.size()));
        return log;
    }

    using Calls = std::vector<std::string>;
};

TEST_F(LoopTimer, FiresDueEventsInDeadlineOrderUnderTheLock)
{
    Start("a", 4);
    Start("b", 10);
    Start("once", 7, false);
    Start("tie", 8);
    EXPECT_EQ(At(3), Calls{});
    EXPECT_EQ(At(20), (Calls{"a", "once", "a", "tie", "b", "a", "a", "tie", "a", "b"}));
    EXPECT_EQ(service.NextDeadline(), 24 * kMs);
}

TEST_F(LoopTimer, GivesTheShortestPeriodOfThePeriodicEvents)
{
    EXPECT_EQ(service.ShortestPeriod(), LoopTimerService::kNever);
    Start("once", 2, false);
    EXPECT_EQ(service.ShortestPeriod(), LoopTimerService::kNever);
    Start("slow", 15);
    const std::uint32_t fast = Start("fast", 4);
    EXPECT_EQ(service.ShortestPeriod(), 4 * kMs);
    service.KillEvent(fast);
    EXPECT_EQ(service.ShortestPeriod(), 15 * kMs);
}

TEST_F(LoopTimer, RefusesAZeroDelayOrNoCallback)
{
    EXPECT_EQ(service.SetEvent(0, 1, &Callback, 0, TIME_PERIODIC), 0u);
    EXPECT_EQ(service.SetEvent(5, 1, nullptr, 0, TIME_PERIODIC), 0u);
    EXPECT_EQ(service.NextDeadline(), LoopTimerService::kNever);
}

// The n-th call of an event started at t0 with period p is due at t0 + n * p, however late the
// loop looked; a loop far behind skips ahead on the grid instead of catching up.
struct GridCase {
    const char* name;
    std::vector<std::int64_t> looks;  // when the loop fires, in ms; the event starts at 3
    std::vector<int> calls;           // calls made at each look
    std::int64_t next;                // the next deadline afterwards, in ms
};

class LoopTimerGrid : public LoopTimer, public ::testing::WithParamInterface<GridCase> {};

TEST_P(LoopTimerGrid, KeepsTheEventsGrid)
{
    const GridCase& c = GetParam();
    clock = 3 * kMs;
    Start("e", 4);
    for (std::size_t i = 0; i < c.looks.size(); ++i)
        EXPECT_EQ(At(c.looks[i]).size(), static_cast<std::size_t>(c.calls[i])) << "look " << i;
    EXPECT_EQ(service.NextDeadline(), c.next * kMs);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoopTimerGrid,
                         ::testing::Values(GridCase{"on time", {7, 11, 15}, {1, 1, 1}, 19},
                                           GridCase{"late then early", {8, 11, 16}, {1, 1, 1}, 19},
                                           GridCase{"a frame's worth at once", {6, 23, 40}, {0, 5, 4}, 43},
                                           GridCase{"a stall under the limit catches up", {203}, {50}, 207},
                                           GridCase{"a long stall skips ahead", {1003}, {1}, 1007}),
                         [](const auto& info) { return CaseName(info.param.name); });

TEST_F(LoopTimer, NeverCallsAnEventCancelledInTheSameRound)
{
    std::uint32_t victim = 0;
    Start("killer", 5, false);
    victim = Start("victim", 5);
    Start("other", 5);
    actions["killer"] = [&] { service.KillEvent(victim); };
    EXPECT_EQ(At(30), (Calls{"killer", "other", "other", "other", "other", "other", "other"}));
}

TEST_F(LoopTimer, AnEventCancellingItselfStops)
{
    std::uint32_t self = Start("self", 5);
    actions["self"] = [&] { service.KillEvent(self); };
    EXPECT_EQ(At(30), Calls{"self"});
    EXPECT_EQ(service.NextDeadline(), LoopTimerService::kNever);
}

TEST_F(LoopTimer, AnEventStartedInACallCountsFromThatCallsDeadline)
{
    Start("step", 10);
    actions["step"] = [&] { Start("after", 3, false); };
    // The loop looks late; the one-shots still come 3 ms after their step's deadline.
    EXPECT_EQ(At(25), (Calls{"step", "after", "step", "after"}));
    EXPECT_EQ(service.NextDeadline(), 30 * kMs);
}

TEST_F(LoopTimer, AnErrorStopsOnlyItsOwnCall)
{
    Start("throws", 5);
    Start("next", 5);
    actions["throws"] = [] { throw std::runtime_error("tick failed"); };
    EXPECT_EQ(At(10), (Calls{"throws", "next", "throws", "next"}));
}

TEST_F(LoopTimer, AStoppedClockFiresNothingAndResumesWhereItStopped)
{
    Start("e", 4);  // due at 4, 8, 12, ...
    EXPECT_EQ(At(10).size(), 2u);
    service.Stop(10 * kMs);
    service.Stop(500 * kMs);  // a second stop keeps the first moment
    EXPECT_TRUE(service.Stopped());
    EXPECT_EQ(service.NextDeadline(), LoopTimerService::kNever);
    EXPECT_EQ(At(1000).size(), 0u);
    // An event started while stopped counts from the moment the clock stopped.
    Start("late", 4, false);
    service.Resume(1010 * kMs);
    EXPECT_FALSE(service.Stopped());
    // 2 ms were left before the next call when the clock stopped; they are still left.
    EXPECT_EQ(service.NextDeadline(), 1012 * kMs);
    EXPECT_EQ(At(1011).size(), 0u);
    EXPECT_EQ(At(1014), (Calls{"e", "late"}));
    EXPECT_EQ(At(1016), Calls{"e"});
}

}  // namespace
