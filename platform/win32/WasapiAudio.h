#pragma once

#include "platform/services/Audio.h"

// The audio system on the default Windows output through WASAPI, shared mode, event-driven, with
// a buffer of about 10 ms. InstallWasapiAudio() makes it the process's audio system; the device
// is opened only when the sound device asks for it, and no device gives nullptr (a silent game).
class WasapiAudioSystem : public AudioSystem {
public:
    std::unique_ptr<AudioOutput> Open(const AudioSpec& wanted, AudioFill fill) override;
};

void InstallWasapiAudio();
