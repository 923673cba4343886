/*
 * Runs the game's application and main form on the headless backend inside a temporary working
 * folder. The constructor installs the window system, then the manual clock when asked, then the
 * audio. The destructor first destroys the application under the UI lock, then removes those
 * services in reverse order and returns to the previous folder.
 */
#include "tests/support/HeadlessGame.h"

#include "game/Unit1.h"
#include "platform/controls/Application.h"
#include "platform/core/UILock.h"

#include <fstream>

HeadlessGame::HeadlessGame(Clock clock) : manualClock_(clock == Clock::Manual)
{
    previousDir_ = std::filesystem::current_path();
    // The working folder is changed so that "Best.dat" is read and written inside the temporary
    // folder.
    std::filesystem::current_path(dir_.Path());
    SetWindowSystem(&windows);
    if (manualClock_)
        SetTimerService(&this->clock);
    SetAudioSystem(&audio);
}

HeadlessGame::~HeadlessGame()
{
    Destroy();
    SetAudioSystem(nullptr);
    if (manualClock_)
        SetTimerService(nullptr);
    SetWindowSystem(nullptr);
    std::error_code ignored;
    // The error-code overload is used so that a folder that is gone cannot make the destructor
    // throw.
    std::filesystem::current_path(previousDir_, ignored);
}

void HeadlessGame::Create()
{
    application_ = std::make_unique<TApplication>(nullptr);
    Application = application_.get();
    Application->SetTitle("Zimbrot");
    // Creation is window-thread work: ticks wait until it is done.
    UIGuard guard;
    Application->CreateForm(Form1);
}

void HeadlessGame::Destroy()
{
    if (!application_)
        return;
    UIGuard guard;
    application_.reset();
    Application = nullptr;
}

TForm1& HeadlessGame::Form()
{
    return *Form1;
}

void HeadlessGame::WriteBest(std::int32_t value)
{
    std::ofstream out("Best.dat", std::ios::binary);
    for (int i = 0; i < 4; ++i)
        out.put(static_cast<char>((static_cast<std::uint32_t>(value) >> (8 * i)) & 0xFF));
}

std::int32_t HeadlessGame::ReadBest()
{
    std::ifstream in("Best.dat", std::ios::binary);
    unsigned char b[4] = {};
    in.read(reinterpret_cast<char*>(b), 4);
    // When the file is missing the read fails, `b` stays all zeros, and the result is 0.
    return static_cast<std::int32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24);
}
