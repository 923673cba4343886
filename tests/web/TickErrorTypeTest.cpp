// The line for an error that escapes a tick names what was thrown, as on the desktop, also when
// it is no exception class: the type then comes from the runtime of the exception being handled.
#include "tests/support/CaseName.h"

#include "platform/headless/ManualClock.h"
#include "timer/HTimer.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace refusals {
struct NoRoom {};
}  // namespace refusals

namespace {

struct ThrowCase {
    const char* name;
    std::function<void()> raise;
    const char* line;
    friend void PrintTo(const ThrowCase& c, std::ostream* os) { *os << c.name; }
};

class TickErrorType : public ::testing::TestWithParam<ThrowCase> {};

TEST_P(TickErrorType, NamesWhatWasThrown)
{
    ManualClock clock;
    SetTimerService(&clock);
    {
        THITimer timer(nullptr);
        timer.SetOnTimer([&](TComponent*) { GetParam().raise(); });
        timer.Loaded();
        clock.Advance(timer.Interval());
    }
    SetTimerService(nullptr);
    EXPECT_EQ(clock.TickErrors(), std::vector<std::string>{GetParam().line});
}

INSTANTIATE_TEST_SUITE_P(Thrown, TickErrorType,
                         ::testing::Values(ThrowCase{"int", [] { throw 42; },
                                                     "Zimbrot: a timer tick stopped on int: (no message)"},
                                           ThrowCase{"a class of ours", [] { throw refusals::NoRoom{}; },
                                                     "Zimbrot: a timer tick stopped on refusals::NoRoom: (no message)"},
                                           ThrowCase{"a standard exception", [] { throw std::runtime_error("gone"); },
                                                     "Zimbrot: a timer tick stopped on std::runtime_error: gone"}),
                         [](const auto& info) { return CaseName(info.param.name); });

}  // namespace
