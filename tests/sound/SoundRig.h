#pragma once

// The game's main window as far as sound goes, for the sound suites: the clip list with the
// built-in clips, then the device, both owned by a form and linked and loaded in the order the
// window loads them.

#include "sound/DXSounds.h"
#include "sound/Mixer.h"

#include <memory>
#include <string>
#include <vector>

class SoundRig {
public:
    // A new form with its clip list and its device, not yet loaded.
    void Make()
    {
        form = std::make_unique<TComponent>(nullptr);
        list = new TDXWaveList(form.get());
        sound = new TDXSound(form.get());
        AddBuiltinClips(*list);
    }
    // Links and loads what Make() made: the device opens here.
    void Link()
    {
        list->Loading();
        sound->Loading();
        list->SetDXSound(sound);
        list->Loaded();
        sound->Loaded();
    }
    void Load()
    {
        Make();
        Link();
    }

    TWaveCollectionItem& Find(const std::string& name) { return list->Items().FindWave(name); }
    void Play(const std::string& name) { Find(name).PlayWave(false); }

    bool AnySounding() const
    {
        for (int i = 0; i < list->Items().Count(); ++i)
            for (int c = 0; c < list->Items().Items(i).CopyCount(); ++c)
                if (list->Items().Items(i).CopySounding(c))
                    return true;
        return false;
    }

    // One channel of the clip as the open device's mixer renders it, at the device's rate.
    std::vector<float> RenderedClip(const std::string& name)
    {
        Mixer reference(sound->SoundMixer()->Spec());
        auto samples = reference.MakeBuffer(Find(name).Wave())->Samples();
        return {samples.begin(), samples.end()};
    }

    // One channel of a lone play of the clip as the open device's mixer outputs it, the limiter
    // included.
    std::vector<float> MixedClip(const std::string& name)
    {
        const AudioSpec spec = sound->SoundMixer()->Spec();
        Mixer reference(spec);
        const SoundBuffer* buffer = reference.MakeBuffer(Find(name).Wave());
        reference.Start(*reference.MakeVoice(*buffer), false);
        const auto frames = static_cast<int>(buffer->Samples().size());
        std::vector<float> out(static_cast<std::size_t>(frames) * spec.Channels);
        reference.Render(out.data(), frames);
        std::vector<float> mono(static_cast<std::size_t>(frames));
        for (std::size_t i = 0; i < mono.size(); ++i)
            mono[i] = out[i * spec.Channels];
        return mono;
    }

    std::unique_ptr<TComponent> form;
    TDXWaveList* list = nullptr;
    TDXSound* sound = nullptr;
};
