// How long a play takes to reach the sound server, and whether the stream keeps up during a
// rally, through a PulseAudio server of our own (its default settings but a null sink, whose
// monitor we record).
//
//     build/test/bench/sound/onset_bench [FRAMES...]
//
// For each SDL buffer size given (default: 256 512 1024 frames), it plays "Hit" at known moments
// through the sound device and finds each clip's first sample in the recorded monitor: first on
// the open device, then each play after the output has gone to sleep (a quiet time of 500 ms
// here, 2 s in the game: how long it waited does not change what a reopening costs). The
// recording is put on the steady clock from the stream's own timing: each read's last frame was
// at the monitor the stream's reported latency before the read returned, and the median of all
// the reads fixes the offset. An onset is the time of the clip's first sample there less the
// time PlayWave was called. The rally plays a "Hit" every 40 steps of 4 ms while a step thread
// ticks every 4 ms; an underrun shows as silence inside a clip in the recording.

#include "platform/sdl/SdlAudio.h"
#include "platform/services/Focus.h"
#include "tests/sound/SoundRig.h"
#include "tests/support/PulseServer.h"
#include "tests/support/WaitFor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// SDL's output with another device buffer than the sound device asks for.
class SizedAudio : public AudioSystem {
public:
    SizedAudio(int frames, std::chrono::milliseconds quiet) : frames_(frames), sdl_(quiet) {}
    std::unique_ptr<AudioOutput> Open(const AudioSpec& wanted, AudioFill fill) override
    {
        AudioSpec spec = wanted;
        spec.Frames = frames_;
        return sdl_.Open(spec, std::move(fill));
    }

private:
    int frames_;
    SdlAudioSystem sdl_;
};

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

struct Clip {
    std::size_t first;  // the clip's first sounding frame within it
    std::size_t sounding;
    std::size_t span;  // from its first to its last sounding frame
};

Clip Measure(const std::vector<float>& clip)
{
    Clip c{};
    std::size_t last = 0;
    bool any = false;
    for (std::size_t i = 0; i < clip.size(); ++i) {
        if (clip[i] == 0.0f)
            continue;
        if (!any)
            c.first = i;
        any = true;
        last = i;
        ++c.sounding;
    }
    c.span = last - c.first + 1;
    return c;
}

void Run(int frames)
{
    PulseServer server(PulseServer::Scheduling::Default);
    if (!server.Ok()) {
        std::fprintf(stderr, "pulseaudio did not start:\n%s", server.Log().c_str());
        std::exit(1);
    }
    server.UseForThisProcess();
    MonitorRecorder recorder(server);
    constexpr auto Quiet = 500ms;
    SizedAudio audio(frames, Quiet);
    SetAudioSystem(&audio);
    SetMainWindowActive(true);
    SoundRig rig;
    rig.Load();
    if (!rig.sound->Initialized()) {
        std::fprintf(stderr, "SDL's pulseaudio driver did not open\n");
        std::exit(1);
    }
    const Clip hit = Measure(rig.MixedClip("Hit"));

    // Onsets: plays a quarter of a second apart, on the open device.
    constexpr int Plays = 60;
    std::vector<std::int64_t> played;
    std::this_thread::sleep_for(300ms);
    auto next = Clock::now();
    for (int i = 0; i < Plays; ++i) {
        // Off the device's buffer grid, as the ticks come.
        next += 250ms + std::chrono::microseconds((i * 3779) % 10000);
        std::this_thread::sleep_until(next);
        played.push_back(NowNs());
        rig.Play("Hit");
    }
    // Onsets from sleep: each play after the quiet time, when the output has closed the device.
    constexpr int Wakes = 24;
    for (int i = 0; i < Wakes; ++i) {
        next += Quiet + 300ms + std::chrono::microseconds((i * 3779) % 10000);
        std::this_thread::sleep_until(next);
        played.push_back(NowNs());
        rig.Play("Hit");
    }
    // The rally: a step every 4 ms, a hit every 40 steps.
    std::atomic<bool> rallying{true};
    std::int64_t rallyStart = NowNs();
    std::thread steps([&] {
        auto step = Clock::now();
        for (int i = 0; rallying.load(); ++i) {
            if (i % 40 == 0)
                rig.Play("Hit");
            step += 4ms;
            std::this_thread::sleep_until(step);
        }
    });
    std::this_thread::sleep_for(8s);
    rallying.store(false);
    steps.join();
    WaitFor([&] { return !rig.AnySounding(); });
    std::this_thread::sleep_for(500ms);
    recorder.Stop();
    auto samples = recorder.Samples();
    std::vector<float> left(samples.size() / 2);
    for (std::size_t i = 0; i < left.size(); ++i)
        left[i] = samples[2 * i];

    // Each clip in order: its first sound, and whether it ran without silence inside.
    std::vector<double> onsets, wakeOnsets;
    int underruns = 0, rallyClips = 0, lost = 0;
    std::size_t at = 0;
    for (std::size_t k = 0; at < left.size(); ++k) {
        while (at < left.size() && left[at] == 0.0f)
            ++at;
        if (at >= left.size())
            break;
        const std::size_t start = at;
        std::size_t sounding = 0, last = at;
        for (; at < left.size() && sounding < hit.sounding; ++at) {
            if (left[at] != 0.0f) {
                ++sounding;
                last = at;
            }
        }
        at = last + 1;
        const std::int64_t time = recorder.FrameTimeNs(start - hit.first);
        if (k < static_cast<std::size_t>(Plays)) {
            onsets.push_back(static_cast<double>(time - played[k]) / 1e6);
        } else if (k < played.size()) {
            wakeOnsets.push_back(static_cast<double>(time - played[k]) / 1e6);
        } else if (time >= rallyStart) {
            ++rallyClips;
            underruns += last - start + 1 > hit.span;
        }
        lost += sounding < hit.sounding;
    }
    std::printf("%6d frames (%5.1f ms): onset median %6.2f ms, p99 %6.2f ms, min %6.2f ms over %zu plays; "
                "from sleep median %6.2f ms, p99 %6.2f ms over %zu plays; "
                "rally: %d of %d clips with an underrun%s\n",
                frames, frames * 1000.0 / PulseServer::Rate, Percentile(onsets, 0.5), Percentile(onsets, 0.99),
                Percentile(onsets, 0.0), onsets.size(), Percentile(wakeOnsets, 0.5), Percentile(wakeOnsets, 0.99),
                wakeOnsets.size(), underruns, rallyClips, lost > 0 ? " (some cut short)" : "");
    rig.form.reset();
    SetAudioSystem(nullptr);
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {256, 512, 1024};
    for (int frames : sizes)
        Run(frames);
}
