// One game step: with no hit, with a hit, and with a game over, and the best-score store
// alone (a game over's step less the store is the step's own cost). Allocations per step are
// counted by the counting operator new.

#include "game/BestScoreFile.h"
#include "game/Unit1.h"
#include "platform/core/UILock.h"
#include "tests/support/CountingNew.h"
#include "tests/support/HeadlessGame.h"
#include "timer/HTimer.h"

#include <benchmark/benchmark.h>

namespace {

// The main window on the headless backend, in a directory of its own, with nothing over the field.
class Game {
public:
    Game()
    {
        game_.WriteBest(0);
        game_.Create();
        UIGuard guard;
        Form1->Panel2->SetVisible(false);
        Form1->Label1->SetVisible(false);
    }
    void Place(int left, int top, int direction)
    {
        Form1->Label2->SetLeft(left);
        Form1->Label2->SetTop(top);
        Form1->direction = direction;
    }
    // Keeps the sound device's copies free, as a playing device would. Its own allocations are
    // the test device's, not the step's: they are kept out of the count.
    void Drain()
    {
        long before = AllocationsAll();
        game_.audio.PullBuffers(64);
        game_.audio.ClearRecorded();
        DiscountAllocations(AllocationsAll() - before);
    }

private:
    HeadlessGame game_;
};

void Report(benchmark::State& state, long before)
{
    state.counters["allocs/step"] =
        benchmark::Counter(static_cast<double>(AllocationsAll() - before), benchmark::Counter::kAvgIterations);
}

// The ball crosses the middle of the field: it moves and is tested, nothing else.
void BM_StepNoHit(benchmark::State& state)
{
    Game game;
    UIGuard guard;
    game.Place(40, 40, 8);
    long before = AllocationsAll();
    int steps = 0;
    for (auto _ : state) {
        Form1->HITimer1Timer(Form1->HITimer1);
        if (++steps == 100) {  // back before it reaches anything
            game.Place(40, 40, 8);
            steps = 0;
        }
    }
    Report(state, before);
}
BENCHMARK(BM_StepNoHit);

// Steps from one place again and again, freeing the sound device's copies now and then.
void StepsFrom(benchmark::State& state, int left, int top, int direction)
{
    Game game;
    UIGuard guard;
    long before = AllocationsAll();
    int steps = 0;
    for (auto _ : state) {
        game.Place(left, top, direction);
        Form1->HITimer1Timer(Form1->HITimer1);
        if (++steps % 64 == 0) {
            state.PauseTiming();
            game.Drain();
            Form1->Label3->SetCaption("0");
            state.ResumeTiming();
        }
    }
    Report(state, before);
}

// A step onto the bottom paddle: "Hit" plays and the count rises.
void BM_StepHit(benchmark::State& state)
{
    StepsFrom(state, 100, 184, 6);
}
BENCHMARK(BM_StepHit);

// A step onto the left edge: "Lose" plays and the game over runs, the store included.
void BM_StepGameOver(benchmark::State& state)
{
    StepsFrom(state, 1, 50, 4);
}
BENCHMARK(BM_StepGameOver)->Unit(benchmark::kMicrosecond);

// The store alone, in the same directory.
void BM_StoreBestScore(benchmark::State& state)
{
    Game game;
    for (auto _ : state)
        StoreBestScore("Best.dat", 23);
}
BENCHMARK(BM_StoreBestScore)->Unit(benchmark::kMicrosecond);

}  // namespace
