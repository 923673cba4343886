// THITimer's rules on the manual clock: which operations start, stop or restart the periodic
// event, when the ticks come, and what a refusing service does to it.
#include "tests/support/CaseName.h"

#include "platform/headless/ManualClock.h"
#include "timer/HTimer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Each test gets a ManualClock as the timer service, so time moves, and ticks come, only when the
// test calls Advance.
class TimerOnManualClock : public ::testing::Test {
protected:
    TimerOnManualClock() { SetTimerService(&clock); }
    ~TimerOnManualClock() override { SetTimerService(nullptr); }

    // Counts ticks and checks that the sender is the fixture's timer. It captures this, so it must
    // not outlive the fixture.
    TNotifyEvent Counter()
    {
        return [this](TComponent* sender) {
            EXPECT_EQ(sender, timer.get());
            ++ticks;
        };
    }

    ManualClock clock;
    // With no owner, the test owns the timer and can destroy it with reset to check that its event
    // leaves the clock.
    std::unique_ptr<THITimer> timer = std::make_unique<THITimer>(nullptr);
    int ticks = 0;
};

struct StateCase {
    const char* name;
    // Drives the freshly built timer; the test then checks Enabled, Interval, the clock's single
    // event or none, and the ticks over 1000 ms.
    std::function<void(THITimer&, const TNotifyEvent&)> act;
    bool enabled;
    std::uint32_t interval;
    std::optional<std::uint32_t> runningPeriod;  // nullopt: idle
    // 1000 divided by the running period when a handler counts: a 25 ms period gives 40.
    int ticksInOneSecond;
    friend void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }
};

const StateCase stateCases[] = {
    {"constructed", [](THITimer&, const TNotifyEvent&) {}, true, 10, std::nullopt, 0},
    {"handler assigned", [](THITimer& t, const TNotifyEvent& h) { t.SetOnTimer(h); }, true, 10, std::nullopt, 0},
    {"handler then end of loading",
     [](THITimer& t, const TNotifyEvent& h) {
         // Loaded with a handler set starts the event at the default 10 ms, which gives 1000 / 10
         // = 100 ticks.
         t.SetOnTimer(h);
         t.Loaded();
     },
     true, 10, 10, 100},
    {"end of loading without handler", [](THITimer& t, const TNotifyEvent&) { t.Loaded(); }, true, 10, std::nullopt, 0},
    {"interval changed after handler",
     [](THITimer& t, const TNotifyEvent& h) {
         // Once the handler is set, an interval change starts the event without Loaded: 25 ms
         // gives 40 ticks.
         t.SetOnTimer(h);
         t.SetInterval(25);
     },
     true, 25, 25, 40},
    {"interval changed before handler",
     [](THITimer& t, const TNotifyEvent& h) {
         // The interval change comes before any handler, so it starts nothing, and setting the
         // handler afterwards does not start the event either.
         t.SetInterval(25);
         t.SetOnTimer(h);
     },
     true, 25, std::nullopt, 0},
    {"interval set to its own value",
     [](THITimer& t, const TNotifyEvent& h) {
         // The same interval and Enabled true are no changes, so neither starts the timer.
         t.SetOnTimer(h);
         t.SetInterval(10);
         t.SetEnabled(true);
     },
     true, 10, std::nullopt, 0},
    {"disabled",
     [](THITimer& t, const TNotifyEvent& h) {
         t.SetOnTimer(h);
         t.Loaded();
         t.SetEnabled(false);
     },
     false, 10, std::nullopt, 0},
    {"disabled and enabled again",
     [](THITimer& t, const TNotifyEvent& h) {
         t.SetOnTimer(h);
         t.Loaded();
         t.SetEnabled(false);
         t.SetEnabled(true);
     },
     true, 10, 10, 100},
    {"interval 0",
     [](THITimer& t, const TNotifyEvent& h) {
         t.SetOnTimer(h);
         t.Loaded();
         // Interval 0 stops the running event while Enabled stays true.
         t.SetInterval(0);
     },
     true, 0, std::nullopt, 0},
    {"interval back from 0",
     [](THITimer& t, const TNotifyEvent& h) {
         t.SetOnTimer(h);
         t.SetInterval(0);
         // Going from 0 to 20 starts the event: 1000 / 20 = 50 ticks.
         t.SetInterval(20);
     },
     true, 20, 20, 50},
    {"handler cleared while running",
     [](THITimer& t, const TNotifyEvent& h) {
         t.SetOnTimer(h);
         t.Loaded();
         // Clearing the handler leaves the event running at 10 ms, but no tick reaches the
         // counter.
         t.SetOnTimer(nullptr);
     },
     true, 10, 10, 0},
    {"setters while loading",
     [](THITimer& t, const TNotifyEvent& h) {
         // Loading without a matching Loaded does not hold back a start: the SetInterval here
         // still starts the event at 20 ms.
         t.Loading();
         t.SetOnTimer(h);
         t.SetInterval(20);
     },
     true, 20, 20, 50},
    {"stored step timer loaded",
     [](THITimer& t, const TNotifyEvent& h) {
         // A stored timer that was disabled stays idle through Loaded and keeps its stored
         // interval of 15.
         t.Loading();
         t.SetEnabled(false);
         t.SetInterval(15);
         t.SetOnTimer(h);
         t.Loaded();
     },
     false, 15, std::nullopt, 0},
    {"stored title timer loaded",
     [](THITimer& t, const TNotifyEvent& h) {
         t.Loading();
         // 500 ms gives two ticks within 1000 ms, at 500 and at 1000.
         t.SetInterval(500);
         t.SetOnTimer(h);
         t.Loaded();
     },
     true, 500, 500, 2},
};

class TimerState : public TimerOnManualClock, public ::testing::WithParamInterface<StateCase> {};

TEST_P(TimerState, PropertiesEventAndTicks)
{
    const StateCase& c = GetParam();
    c.act(*timer, Counter());

    EXPECT_EQ(timer->Enabled(), c.enabled);
    EXPECT_EQ(timer->Interval(), c.interval);
    // A running timer must be the clock's only event, its id the timer's TimerID, and its first
    // deadline one period after time 0.
    auto events = clock.ActiveEvents();
    if (c.runningPeriod) {
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].id, timer->TimerID());
        EXPECT_EQ(events[0].periodMs, *c.runningPeriod);
        EXPECT_EQ(events[0].nextDeadlineMs, *c.runningPeriod);
    } else {
        EXPECT_TRUE(events.empty());
        EXPECT_EQ(timer->TimerID(), 0u);
    }
    clock.Advance(1000);
    EXPECT_EQ(ticks, c.ticksInOneSecond);

    // Destroying the timer must take its event off the clock.
    timer.reset();
    EXPECT_TRUE(clock.ActiveEvents().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, TimerState, ::testing::ValuesIn(stateCases),
                         [](const auto& info) { return CaseName(info.param.name); });

TEST_F(TimerOnManualClock, ConstructedWithDefaultsAndNoHandler)
{
    EXPECT_TRUE(timer->Enabled());
    EXPECT_EQ(timer->Interval(), 10u);
    EXPECT_FALSE(timer->OnTimer());
    EXPECT_EQ(timer->TimerID(), 0u);
}

// Each row sets the timer up while the clock still accepts, then has the clock refuse. The last
// step must throw, keep its new values and leave nothing running.
struct RefusalCase {
    const char* name;
    std::function<void(THITimer&)> before;  // with the service still accepting
    std::function<void(THITimer&)> refused;
    bool enabled;
    std::uint32_t interval;
    friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
};

const RefusalCase refusalCases[] = {
    {"end of loading", [](THITimer&) {}, [](THITimer& t) { t.Loaded(); }, true, 10},
    {"interval change on a running timer", [](THITimer& t) { t.Loaded(); }, [](THITimer& t) { t.SetInterval(20); },
     true, 20},
    {"enabling", [](THITimer& t) { t.SetEnabled(false); }, [](THITimer& t) { t.SetEnabled(true); }, true, 10},
};

class TimerRefused : public TimerOnManualClock, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(TimerRefused, RaisesNoTimerAvailableAndKeepsTheNewValues)
{
    const RefusalCase& c = GetParam();
    timer->SetOnTimer(Counter());
    c.before(*timer);
    // From here on, the clock refuses each new event it is asked for.
    clock.SetRefuse(true);
    try {
        c.refused(*timer);
        // Reached only when the refused step did not throw.
        FAIL() << "no error raised";
    } catch (const EHITimerError& e) {
        EXPECT_STREQ(e.ClassName(), "EHITimerError");
        EXPECT_EQ(e.Message(), "No timer available");
    }
    EXPECT_EQ(timer->Enabled(), c.enabled);
    EXPECT_EQ(timer->Interval(), c.interval);
    // The refused start leaves the timer idle: no id, no event, and, for the interval-change row,
    // the old running event is gone too.
    EXPECT_EQ(timer->TimerID(), 0u);
    EXPECT_TRUE(clock.ActiveEvents().empty());
    clock.Advance(100);
    EXPECT_EQ(ticks, 0);

    // A later restart that the service accepts brings the ticks back.
    clock.SetRefuse(false);
    // Changing the interval is a restart. In the interval-change row 20 becomes 25, and
    // Advance(25) brings exactly one tick.
    timer->SetInterval(timer->Interval() + 5);
    clock.Advance(timer->Interval());
    EXPECT_EQ(ticks, 1);
}

INSTANTIATE_TEST_SUITE_P(Table, TimerRefused, ::testing::ValuesIn(refusalCases),
                         [](const auto& info) { return CaseName(info.param.name); });

// Every restart starts a fresh period; anything that is not a restart leaves the phase alone.
struct PhaseCase {
    const char* name;
    // Runs at 7 ms after Loaded, between the first two ticks.
    std::function<void(THITimer&)> at7ms;
    // Runs inside the first tick, at 10 ms.
    std::function<void(THITimer&)> inFirstTick;
    std::vector<std::uint64_t> ticks;  // the clock at each tick up to 40 ms
    friend void PrintTo(const PhaseCase& c, std::ostream* os) { *os << c.name; }
};

// A step that does nothing, for rows that touch the timer at only one of the two points.
const auto nothing = [](THITimer&) {};

// Worked rows: an interval of 15 set at 7 ms restarts there, giving 22 and 37, with 52 past the
// end. Shortened to 4 in the tick at 10, the ticks run from 10 by fours up to 38. Lengthened to 25
// there, the next tick comes at 35.
const PhaseCase phaseCases[] = {
    {"untouched", nothing, nothing, {10, 20, 30, 40}},
    {"interval changed", [](THITimer& t) { t.SetInterval(15); }, nothing, {22, 37}},
    {"interval set to its own value", [](THITimer& t) { t.SetInterval(10); }, nothing, {10, 20, 30, 40}},
    {"enabled set to its own value", [](THITimer& t) { t.SetEnabled(true); }, nothing, {10, 20, 30, 40}},
    {"handler replaced", [](THITimer& t) { t.SetOnTimer(t.OnTimer()); }, nothing, {10, 20, 30, 40}},
    {"disabled and enabled",
     [](THITimer& t) {
         // Disabling and enabling at 7 ms is a restart: 17, 27, 37 instead of 10, 20, 30, 40.
         t.SetEnabled(false);
         t.SetEnabled(true);
     },
     nothing,
     {17, 27, 37}},
    {"interval shortened in its own tick",
     nothing,
     [](THITimer& t) { t.SetInterval(4); },
     {10, 14, 18, 22, 26, 30, 34, 38}},
    {"interval lengthened in its own tick", nothing, [](THITimer& t) { t.SetInterval(25); }, {10, 35}},
    {"interval set to its own value in its own tick",
     nothing,
     [](THITimer& t) { t.SetInterval(10); },
     {10, 20, 30, 40}},
    {"disabled in its own tick", nothing, [](THITimer& t) { t.SetEnabled(false); }, {10}},
    {"disabled and enabled in its own tick",
     nothing,
     [](THITimer& t) {
         // Inside the tick at 10, disabling, setting 6 and enabling restart from 10: 16, 22, 28,
         // 34, 40.
         t.SetEnabled(false);
         t.SetInterval(6);
         t.SetEnabled(true);
     },
     {10, 16, 22, 28, 34, 40}},
};

class TimerPhase : public TimerOnManualClock, public ::testing::WithParamInterface<PhaseCase> {};

TEST_P(TimerPhase, NextTickComesOneFullIntervalAfterARestart)
{
    const PhaseCase& c = GetParam();
    std::vector<std::uint64_t> seen;
    // Records the clock at each tick and runs inFirstTick only during the first call.
    timer->SetOnTimer([&](TComponent*) {
        seen.push_back(clock.Now());
        if (seen.size() == 1)
            c.inFirstTick(*timer);
    });
    // Loaded at time 0 starts the default 10 ms period, so the first tick is due at 10.
    timer->Loaded();
    clock.Advance(7);
    c.at7ms(*timer);
    // 7 + 33 = 40 ms in all, and a tick due at exactly 40 is still taken.
    clock.Advance(33);
    EXPECT_EQ(seen, c.ticks);
}

INSTANTIATE_TEST_SUITE_P(Table, TimerPhase, ::testing::ValuesIn(phaseCases),
                         [](const auto& info) { return CaseName(info.param.name); });

// Two timers due at the same moment: what the first tick does to the other timer holds before
// the other's tick, and a timer the other tick cancels is never called again.
struct CancelCase {
    const char* name;
    bool firstActs;  // the timer created first acts on the other, else the reverse
    bool destroy;    // destroys the other timer instead of disabling it
    // Expected counts over 50 ms at the default 10 ms: a timer that keeps running ticks 5 times.
    int firstTicks;
    int secondTicks;
    friend void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }
};

// Both timers are due at 10. When the first acts, the second's tick is already cancelled and it
// gets 0. When the second acts, the first has ticked once at 10 before the second stops it.
const CancelCase cancelCases[] = {
    {"first disables second", true, false, 5, 0},
    {"first destroys second", true, true, 5, 0},
    {"second disables first", false, false, 1, 5},
    {"second destroys first", false, true, 1, 5},
};

class TimerCancel : public TimerOnManualClock, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(TimerCancel, CancelledTimerIsNeverCalledBack)
{
    const CancelCase& c = GetParam();
    // The fixture's timer becomes first, so it is created before second and, at an equal deadline,
    // is expected to tick first.
    std::unique_ptr<THITimer> first = std::move(timer);
    auto second = std::make_unique<THITimer>(nullptr);
    int firstTicks = 0, secondTicks = 0;
    auto act = [&](std::unique_ptr<THITimer>& other) {
        // Once the other timer is destroyed its pointer is null, and the later ticks of the acting
        // timer do nothing more to it.
        if (!other)
            return;
        if (c.destroy)
            other.reset();
        else
            other->SetEnabled(false);
    };
    first->SetOnTimer([&](TComponent*) {
        ++firstTicks;
        if (c.firstActs)
            act(second);
    });
    second->SetOnTimer([&](TComponent*) {
        ++secondTicks;
        if (!c.firstActs)
            act(first);
    });
    first->Loaded();
    second->Loaded();
    clock.Advance(50);
    EXPECT_EQ(firstTicks, c.firstTicks);
    EXPECT_EQ(secondTicks, c.secondTicks);
    // Only the timer that acts keeps an event.
    EXPECT_EQ(clock.ActiveEvents().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, TimerCancel, ::testing::ValuesIn(cancelCases),
                         [](const auto& info) { return CaseName(info.param.name); });

TEST_F(TimerOnManualClock, OwnerDestroysItsRunningTimers)
{
    auto owner = std::make_unique<TComponent>(nullptr);
    // a and b are never deleted here: the test expects destroying their owner to remove both
    // running events.
    auto* a = new THITimer(owner.get());
    auto* b = new THITimer(owner.get());
    a->SetOnTimer(Counter());
    b->SetOnTimer([&](TComponent*) { ++ticks; });
    a->Loaded();
    // a starts through Loaded and b through an interval change, two ways into the running state.
    b->SetInterval(4);
    EXPECT_EQ(clock.ActiveEvents().size(), 2u);
    owner.reset();
    EXPECT_TRUE(clock.ActiveEvents().empty());
    clock.Advance(100);
    EXPECT_EQ(ticks, 0);
}

// A setter that a handler calls can raise "No timer available" on the service's thread, where
// nothing catches it: the service reports it, and the timer is left idle with the new value.
TEST_F(TimerOnManualClock, RefusalInsideATickIsReportedAndStopsThatTick)
{
    int after = 0;
    timer->SetOnTimer([&](TComponent*) {
        ++ticks;
        // From now on the clock refuses, so the SetInterval below throws from inside the tick.
        clock.SetRefuse(true);
        timer->SetInterval(20);
        // Never reached: the throw leaves the handler, so after stays 0.
        ++after;
    });
    timer->Loaded();
    ::testing::internal::CaptureStderr();
    // 100 ms would bring 10 ticks at the default period, but only the first comes, because the
    // refused restart leaves the timer idle.
    clock.Advance(100);
    std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(after, 0);
    EXPECT_EQ(timer->Interval(), 20u);
    EXPECT_EQ(timer->TimerID(), 0u);
    // The report names the error class and its message, both on stderr and in TickErrors.
    const std::string line = "Zimbrot: a timer tick stopped on EHITimerError: No timer available";
    EXPECT_EQ(clock.TickErrors(), std::vector<std::string>{line});
    EXPECT_EQ(err, line + "\n");
}

}  // namespace

namespace {

// The manual clock itself, for what the timer component does not reach.
struct ClockCase {
    const char* name;
    std::uint32_t delay;
    std::uint32_t flags;
    std::vector<std::uint64_t> calls;  // the clock at each call over 35 ms
    friend void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.name; }
};

class ManualClockEvents : public ::testing::TestWithParam<ClockCase> {};

TEST_P(ManualClockEvents, FireAtTheirDeadlines)
{
    ManualClock clock;
    struct Seen {
        ManualClock* clock;
        std::vector<std::uint64_t> calls;
    } seen{&clock, {}};
    // A lambda that captures nothing converts to a plain function pointer, so the Seen record
    // travels through the user word and is cast back inside.
    auto record = [](std::uint32_t, std::uint32_t, std::uintptr_t user, std::uintptr_t, std::uintptr_t) {
        auto* s = reinterpret_cast<Seen*>(user);
        s->calls.push_back(s->clock->Now());
    };
    std::uint32_t id = clock.SetEvent(GetParam().delay, GetParam().delay, record,
                                      reinterpret_cast<std::uintptr_t>(&seen), GetParam().flags);
    // An id of 0 means refused, and only the zero delay is expected to be refused.
    EXPECT_EQ(id == 0, GetParam().delay == 0);
    // Two steps of 20 and 15: the periodic deadline at 30 must fire inside the second step, and
    // the time must add up to 35.
    clock.Advance(20);
    clock.Advance(15);
    EXPECT_EQ(seen.calls, GetParam().calls);
    EXPECT_EQ(clock.Now(), 35u);
}

INSTANTIATE_TEST_SUITE_P(Table, ManualClockEvents,
                         ::testing::Values(ClockCase{"periodic", 10, TIME_PERIODIC, {10, 20, 30}},
                                           ClockCase{"one shot", 10, TIME_ONESHOT, {10}},
                                           ClockCase{"zero delay refused", 0, TIME_PERIODIC, {}}),
                         [](const auto& info) { return CaseName(info.param.name); });

}  // namespace
