#pragma once

#include "platform/headless/HeadlessAudio.h"
#include "platform/headless/HeadlessWindowSystem.h"
#include "platform/headless/ManualClock.h"
#include "tests/support/TempDir.h"

#include <cstdint>
#include <filesystem>
#include <memory>

class TApplication;
class TForm1;

// The game on the headless backend, in a working folder of its own: the window system, the
// manual clock (or the real timer service) and the recorded sound device are installed for the
// object's life, and the application is torn down under the UI lock before they go.
class HeadlessGame {
public:
    enum class Clock { Manual, Real };

    explicit HeadlessGame(Clock clock = Clock::Manual);
    HeadlessGame(const HeadlessGame&) = delete;
    HeadlessGame& operator=(const HeadlessGame&) = delete;
    ~HeadlessGame();

    // Makes the application and the main window as the program does; the window is not shown.
    void Create();
    // Destroys them, as the program's end does; nothing when there are none.
    void Destroy();
    TForm1& Form();

    // The working folder's "Best.dat", as 4 little-endian bytes.
    static void WriteBest(std::int32_t value);
    static std::int32_t ReadBest();

    HeadlessWindowSystem windows;
    ManualClock clock;
    HeadlessAudioSystem audio;

private:
    TempDir dir_;
    std::filesystem::path previousDir_;
    bool manualClock_;
    std::unique_ptr<TApplication> application_;
};
