#pragma once

#include "platform/services/Audio.h"

// The audio system on the page's Web Audio. InstallWebAudio() makes it the process's audio system;
// the output is opened when the sound device asks for it, and sounds from the page's first press
// (a browser starts no audio before one).
class WebAudioSystem : public AudioSystem {
public:
    std::unique_ptr<AudioOutput> Open(const AudioSpec& wanted, AudioFill fill) override;
};

void InstallWebAudio();
