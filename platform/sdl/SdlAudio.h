#pragma once

#include "platform/services/Audio.h"

#include <atomic>
#include <chrono>

// The audio system on SDL2's default output device. InstallSdlAudio() makes it the process's
// audio system; the device itself is opened only when the sound device asks for it. An open
// output closes the device after `quiet` without a sound, and opens it again at the next play.
class SdlAudioSystem : public AudioSystem {
public:
    // Longer than the countdown's 700 ms and most gaps between hits, so that the device stays
    // open through a game; short enough that an idle title soon costs nothing.
    static constexpr std::chrono::milliseconds DefaultQuiet{2000};

    explicit SdlAudioSystem(std::chrono::milliseconds quiet = DefaultQuiet) : quiet_(quiet) {}
    std::unique_ptr<AudioOutput> Open(const AudioSpec& wanted, AudioFill fill) override;

    // The SDL devices its outputs hold open now: 0 while they sleep.
    int DevicesOpen() const { return devicesOpen_.load(); }

private:
    std::chrono::milliseconds quiet_;
    std::atomic<int> devicesOpen_{0};
};

void InstallSdlAudio();
