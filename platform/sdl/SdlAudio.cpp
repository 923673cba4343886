#include "platform/sdl/SdlAudio.h"

#include <SDL.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The output of one sound device. SDL 2's device thread wakes for every buffer, silence included,
// and a paused device's thread does too; so once the mixer has had nothing to sound for the quiet
// time, the device is closed, and the next play opens it again. Both happen on a thread of ours,
// the keeper: a play only raises a flag (and, while the device is closed, signals the keeper,
// whose lock is never held across a device call), so it never waits for a device. While closed,
// plays wait in the mixer and start with the first buffer of the device opened again.
class SdlAudioOutput : public AudioOutput {
public:
    SdlAudioOutput(AudioFill fill, std::chrono::milliseconds quiet, std::atomic<int>& devicesOpen)
        : fill_(std::move(fill)), quiet_(quiet), devicesOpen_(devicesOpen)
    {
    }

    ~SdlAudioOutput() override
    {
        if (keeper_.joinable()) {
            stop_.store(true);
            Signal();
            keeper_.join();
        }
        // SDL_CloseAudioDevice waits for a running callback and calls no other.
        CloseDevice();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool Open(const AudioSpec& wanted)
    {
        SDL_AudioSpec want{};
        want.freq = wanted.Rate;
        want.format = AUDIO_F32SYS;
        want.channels = static_cast<Uint8>(wanted.Channels);
        want.samples = static_cast<Uint16>(wanted.Frames);
        want.callback = &SdlAudioOutput::Callback;
        want.userdata = this;
        // The device keeps its own rate, which our mixer follows, so that SDL does not resample
        // a second time. Channels stay stereo: SDL maps them onto any other layout, keeping the
        // clips centred on the front pair.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have_, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
        if (device_ == 0)
            return false;
        ++devicesOpen_;
        spec_ = AudioSpec{have_.freq, have_.channels, have_.samples};
        quietLimit_ = static_cast<long long>(quiet_.count()) * have_.freq / 1000;
        return true;
    }

    AudioSpec Spec() const override { return spec_; }

    void Start() override
    {
        running_.store(true);
        SDL_PauseAudioDevice(device_, 0);
        keeper_ = std::thread([this] { Keep(); });
    }

    void Wake() override
    {
        pending_.store(true);
        // Seen after the keeper has closed the device: it then looks at pending_ (set above).
        if (!running_.load())
            Signal();
    }

private:
    static void SDLCALL Callback(void* user, Uint8* stream, int bytes)
    {
        static_cast<SdlAudioOutput*>(user)->Fill(reinterpret_cast<float*>(stream), bytes);
    }

    void Fill(float* out, int bytes)
    {
        if (closing_.load()) {
            // Plays that come now stay in the mixer for the device opened next.
            std::memset(out, 0, static_cast<std::size_t>(bytes));
            return;
        }
        // Cleared before the mixer looks, so a play it does not see leaves the flag set.
        pending_.store(false);
        const int frames = bytes / static_cast<int>(sizeof(float) * spec_.Channels);
        quietFrames_ = fill_(out, frames) ? 0 : quietFrames_ + frames;
        if (quietFrames_ >= quietLimit_) {
            closing_.store(true);
            Signal();
        }
    }

    void Signal()
    {
        {
            std::lock_guard lock(mutex_);
            ++events_;
        }
        changed_.notify_one();
    }

    // The keeper: closes the quiet device and opens it again for the next play.
    void Keep()
    {
        unsigned seen = 0;
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return events_ != seen; });
                seen = events_;
            }
            if (stop_.load())
                return;
            if (device_ != 0 && closing_.load()) {
                running_.store(false);
                CloseDevice();
            }
            if (device_ == 0 && !dead_ && pending_.load())
                Reopen();
            if (dead_)
                Drain();
        }
    }

    void Reopen()
    {
        // At the rate the mixer's buffers were made for: SDL converts if the device has another.
        SDL_AudioSpec want = have_;
        want.callback = &SdlAudioOutput::Callback;
        want.userdata = this;
        quietFrames_ = 0;
        closing_.store(false);
        SDL_AudioSpec got{};
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
        if (device_ != 0)
            ++devicesOpen_;
        if (device_ == 0) {
            // As at the first opening: no device, silently, and no further attempt.
            dead_ = true;
            return;
        }
        running_.store(true);
        SDL_PauseAudioDevice(device_, 0);
    }

    void CloseDevice()
    {
        if (device_ == 0)
            return;
        SDL_CloseAudioDevice(device_);
        device_ = 0;
        --devicesOpen_;
    }

    // With no device, the plays are played out here, unheard, so that no copy stays sounding.
    void Drain()
    {
        scratch_.resize(static_cast<std::size_t>(spec_.Frames) * spec_.Channels);
        // A looped clip never ends: give up on it after a minute's worth.
        const long long limit = 60LL * spec_.Rate / spec_.Frames;
        for (long long i = 0; i < limit && fill_(scratch_.data(), spec_.Frames); ++i) {
        }
    }

    AudioFill fill_;
    std::chrono::milliseconds quiet_;
    std::atomic<int>& devicesOpen_;
    SDL_AudioSpec have_{};
    AudioSpec spec_;
    long long quietLimit_ = 0;
    long long quietFrames_ = 0;  // audio callback only
    SDL_AudioDeviceID device_ = 0;
    bool dead_ = false;  // keeper only
    std::vector<float> scratch_;
    std::thread keeper_;
    std::mutex mutex_;
    std::condition_variable changed_;
    unsigned events_ = 0;  // counts signals, under mutex_
    std::atomic<bool> stop_{false};
    std::atomic<bool> running_{false};  // the device is open and not closing for quiet
    std::atomic<bool> closing_{false};
    std::atomic<bool> pending_{false};  // a play the mixer has not looked at yet
};

}  // namespace

std::unique_ptr<AudioOutput> SdlAudioSystem::Open(const AudioSpec& wanted, AudioFill fill)
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return nullptr;
    // From here the output's destructor balances the subsystem count.
    auto output = std::make_unique<SdlAudioOutput>(std::move(fill), quiet_, devicesOpen_);
    if (!output->Open(wanted))
        return nullptr;
    return output;
}

void InstallSdlAudio()
{
    static SdlAudioSystem system;
    SetAudioSystem(&system);
}
