// The main window closed while both timers tick on the real timer service, many times over:
// no tick may reach an element, a sound component or a timer that is already gone.

#include "game/Unit1.h"
#include "platform/core/UILock.h"
#include "tests/support/HeadlessGame.h"
#include "timer/HTimer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

TEST(Shutdown, ClosingWhileBothTimersTickIsSafe)
{
    HeadlessGame game(HeadlessGame::Clock::Real);
    game.WriteBest(0);

    for (int round = 0; round < 40; ++round) {
        game.Create();
        {
            UIGuard guard;
            // Both timers at their fastest, the ball bouncing off edges (game overs write the file).
            Form1->Panel2Click(Form1->Panel2);
            Form1->HITimer2->SetInterval(1);
            Form1->HITimer1->SetInterval(1);
            Form1->HITimer1->SetEnabled(true);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 7));
        game.Destroy();
        EXPECT_EQ(Form1, nullptr);
    }
}

}  // namespace
