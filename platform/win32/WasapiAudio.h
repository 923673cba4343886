#pragma once

#include "platform/services/Audio.h"

#include <atomic>
#include <chrono>

// The audio system on the default Windows output through WASAPI, shared mode, event-driven, with
// a buffer of about 10 ms. InstallWasapiAudio() makes it the process's audio system; the device
// is opened only when the sound device asks for it, and no device gives nullptr (a silent game).
// An open output stops its stream after `quiet` without a sound, so that the engine and our
// thread sleep, and starts it again at the next play.
class WasapiAudioSystem : public AudioSystem {
public:
    // As long as on Linux: the device keeps running through a game, an idle title soon sleeps.
    static constexpr std::chrono::milliseconds DefaultQuiet{2000};

    explicit WasapiAudioSystem(std::chrono::milliseconds quiet = DefaultQuiet) : quiet_(quiet) {}
    std::unique_ptr<AudioOutput> Open(const AudioSpec& wanted, AudioFill fill) override;

    // The streams of its outputs that run now: 0 while they sleep.
    int StreamsRunning() const { return streamsRunning_.load(); }

private:
    std::chrono::milliseconds quiet_;
    std::atomic<int> streamsRunning_{0};
};

void InstallWasapiAudio();
