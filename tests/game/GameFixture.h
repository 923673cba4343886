#pragma once

// The main window on the headless backend with a manual clock, silent recorded sound and its own
// working directory (HeadlessGame), shown and driven as a test drives it.

#include "game/Unit1.h"
#include "placement/KSavePos.h"
#include "platform/controls/Application.h"
#include "platform/core/UILock.h"
#include "platform/services/Cursor.h"
#include "platform/services/Focus.h"
#include "sound/DXSounds.h"
#include "tests/support/HeadlessGame.h"
#include "timer/HTimer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

class GameFixture : public ::testing::Test, protected HeadlessGame {
protected:
    void SetUp() override
    {
        SetMainWindowActive(true);
        ResetCursorDisplayCount();
    }

    void TearDown() override
    {
        Destroy();
        SetMainWindowActive(false);
    }

    // Makes the main window as the program does and shows it, with a best-score file holding
    // `best` unless `withFile` is false.
    void Create(std::int32_t best = 0, bool withFile = true)
    {
        if (withFile)
            WriteBest(best);
        HeadlessGame::Create();
        UIGuard guard;
        Form1->Show();
    }

    TForm1& F() { return *Form1; }
    // Lets time pass, with the sound device playing along, so that clips end as they would.
    void Advance(std::uint64_t ms)
    {
        while (ms > 0) {
            std::uint64_t chunk = std::min<std::uint64_t>(ms, 10);
            clock.Advance(chunk);
            ms -= chunk;
            if (audio.IsOpen()) {
                audio.Pull(static_cast<int>(audio.Spec().Rate * chunk / 1000));
                audio.ClearRecorded();
            }
        }
    }
    void Click(int x, int y) { HeadlessClick(F().Handle(), x, y); }
    void Move(int x, int y) { HeadlessPointer(F().Handle(), WM_MOUSEMOVE, x, y); }
    // The pointer leaves the window, as the window system tells it.
    void Leave() { static_cast<HeadlessHost&>(*F().Handle()->Host()).Deliver(WM_MOUSELEAVE, 0, 0); }
    // Puts the ball somewhere with a heading, as if it had got there.
    void Place(int left, int top, std::int32_t direction)
    {
        UIGuard guard;
        F().Label2->SetLeft(left);
        F().Label2->SetTop(top);
        F().direction = direction;
    }
    // One game step, as the step timer's tick runs it.
    void Step()
    {
        UIGuard guard;
        F().HITimer1Timer(F().HITimer1);
    }
    int Plays(const char* clip) { return F().DXWaveList1->Items().FindWave(clip).PlayCount(); }
};
