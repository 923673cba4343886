#include "platform/win32/WasapiAudio.h"

#include <windows.h>
// After <windows.h>, which they need.
#include <audioclient.h>
#include <mmdeviceapi.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>
#include <vector>

namespace {

// 100-nanosecond units.
constexpr REFERENCE_TIME kBufferDuration = 10 * 10'000;

template <typename T> void Release(T*& p)
{
    if (p != nullptr)
        p->Release();
    p = nullptr;
}

// The audio thread owns every COM object: it opens the device, waits to be started, then fills
// the buffer each time the engine signals that a period has been played. Once the mixer has had
// nothing to sound for the quiet time it closes the stream and waits for a play alone; the play's
// Wake() signals it, and it makes the stream again and fills it with the play's first frames
// before it starts it, so a play neither waits for the device nor loses its start.
class WasapiOutput final : public AudioOutput {
public:
    WasapiOutput(AudioFill fill, std::chrono::milliseconds quiet, std::atomic<int>& streamsRunning)
        : fill_(std::move(fill)), quiet_(quiet), streamsRunning_(streamsRunning)
    {
        bufferEvent_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        controlEvent_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    }

    ~WasapiOutput() override
    {
        stop_.store(true);
        SetEvent(controlEvent_);
        if (thread_.joinable())
            thread_.join();
        CloseHandle(bufferEvent_);
        CloseHandle(controlEvent_);
    }

    bool Open()
    {
        if (bufferEvent_ == nullptr || controlEvent_ == nullptr)
            return false;
        std::promise<bool> opened;
        auto result = opened.get_future();
        thread_ = std::thread([this, &opened] { Run(opened); });
        return result.get();
    }

    AudioSpec Spec() const override { return spec_; }

    void Start() override
    {
        start_.store(true);
        SetEvent(controlEvent_);
    }

    void Wake() override
    {
        pending_.store(true);
        // Seen after the thread has stopped the stream: it then looks at pending_ (set above).
        if (asleep_.load())
            SetEvent(controlEvent_);
    }

private:
    bool OpenDevice()
    {
        if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                    reinterpret_cast<void**>(&enumerator_))))
            return false;
        if (FAILED(enumerator_->GetDefaultAudioEndpoint(eRender, eConsole, &device_)))
            return false;
        if (FAILED(device_->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&client_))))
            return false;
        if (FAILED(client_->GetMixFormat(&format_)))
            return false;
        // Shared mode plays the engine's own format: float, or 16-bit integers on old drivers.
        WORD tag = format_->wFormatTag;
        if (tag == WAVE_FORMAT_EXTENSIBLE)
            tag = static_cast<WORD>(reinterpret_cast<WAVEFORMATEXTENSIBLE*>(format_)->SubFormat.Data1);
        if (tag == WAVE_FORMAT_IEEE_FLOAT && format_->wBitsPerSample == 32)
            floatSamples_ = true;
        else if (!(tag == WAVE_FORMAT_PCM && format_->wBitsPerSample == 16))
            return false;
        if (!InitializeClient())
            return false;
        spec_ =
            AudioSpec{static_cast<int>(format_->nSamplesPerSec), format_->nChannels, static_cast<int>(bufferFrames_)};
        return true;
    }

    // A stream on the device in the format it first had, which the mixer's buffers are made for.
    bool InitializeClient()
    {
        if (client_ == nullptr &&
            FAILED(device_->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&client_))))
            return false;
        if (FAILED(client_->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, kBufferDuration, 0,
                                       format_, nullptr)))
            return false;
        if (FAILED(client_->SetEventHandle(bufferEvent_)) || FAILED(client_->GetBufferSize(&bufferFrames_)))
            return false;
        if (FAILED(client_->GetService(__uuidof(IAudioRenderClient), reinterpret_cast<void**>(&render_))))
            return false;
        scratch_.resize(static_cast<std::size_t>(bufferFrames_) * format_->nChannels);
        return true;
    }

    void CloseDevice()
    {
        if (client_ != nullptr && started_)
            StopStream();
        Release(render_);
        Release(client_);
        Release(device_);
        Release(enumerator_);
        if (format_ != nullptr)
            CoTaskMemFree(format_);
        format_ = nullptr;
    }

    // Fills what the engine has room for; false when the device has gone.
    bool FillFree()
    {
        UINT32 padding = 0;
        if (FAILED(client_->GetCurrentPadding(&padding)))
            return false;
        const UINT32 frames = bufferFrames_ - padding;
        if (frames == 0)
            return true;
        BYTE* data = nullptr;
        if (FAILED(render_->GetBuffer(frames, &data)))
            return false;
        // Cleared before the mixer looks, so a play it does not see leaves the flag set.
        pending_.store(false);
        bool sounding = false;
        if (floatSamples_) {
            sounding = fill_(reinterpret_cast<float*>(data), static_cast<int>(frames));
        } else {
            sounding = fill_(scratch_.data(), static_cast<int>(frames));
            auto* out = reinterpret_cast<std::int16_t*>(data);
            for (std::size_t i = 0; i < static_cast<std::size_t>(frames) * format_->nChannels; ++i) {
                float s = scratch_[i] < -1.0f ? -1.0f : scratch_[i] > 1.0f ? 1.0f : scratch_[i];
                out[i] = static_cast<std::int16_t>(s * 32767.0f);
            }
        }
        quietFrames_ = sounding ? 0 : quietFrames_ + frames;
        return SUCCEEDED(render_->ReleaseBuffer(frames, 0));
    }

    // With the buffer filled first, the stream's first period holds what waits in the mixer.
    bool StartStream()
    {
        quietFrames_ = 0;
        if (client_ == nullptr && !InitializeClient())
            return false;
        if (!FillFree() || FAILED(client_->Start()))
            return false;
        started_ = true;
        ++streamsRunning_;
        return true;
    }

    // The stream goes, not only stops: a stopped one still keeps the audio engine's threads (and
    // Wine's, and its sound server's) waking for it.
    void StopStream()
    {
        client_->Stop();
        Release(render_);
        Release(client_);
        started_ = false;
        --streamsRunning_;
    }

    // Plays the stream until the output closes; false when the device failed.
    bool Play()
    {
        const long long quietLimit = static_cast<long long>(quiet_.count()) * spec_.Rate / 1000;
        if (!StartStream())
            return false;
        HANDLE handles[2] = {controlEvent_, bufferEvent_};
        while (!stop_.load()) {
            if (!started_) {
                WaitForSingleObject(controlEvent_, INFINITE);
                if (!stop_.load() && pending_.load()) {
                    asleep_.store(false);
                    if (!StartStream())
                        return false;
                }
                continue;
            }
            const DWORD woke = WaitForMultipleObjects(2, handles, FALSE, 2000);
            if (woke != WAIT_OBJECT_0 + 1)
                continue;
            if (!FillFree())
                return false;
            if (quietFrames_ >= quietLimit) {
                asleep_.store(true);
                StopStream();
                // A play that came while the stream stopped found it still awake.
                if (pending_.load()) {
                    asleep_.store(false);
                    if (!StartStream())
                        return false;
                }
            }
        }
        return true;
    }

    // With no device, the plays are played out here, unheard, so that no copy stays sounding.
    void Drain()
    {
        const int frames = spec_.Frames > 0 ? spec_.Frames : 480;
        scratch_.resize(static_cast<std::size_t>(frames) * std::max(spec_.Channels, 1));
        // A looped clip never ends: give up on it after a minute's worth.
        const long long limit = 60LL * std::max(spec_.Rate, 1) / frames;
        for (long long i = 0; i < limit && fill_(scratch_.data(), frames); ++i) {
        }
    }

    void Run(std::promise<bool>& opened)
    {
        const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        const bool ok = com && OpenDevice();
        opened.set_value(ok);  // `opened` is gone from here on
        if (ok) {
            // Lets the mixer run ahead of the game's ticks on a busy machine.
            SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
            while (!stop_.load() && !start_.load())
                WaitForSingleObject(controlEvent_, INFINITE);
            if (!stop_.load() && !Play()) {
                // The device went away: the game goes on silently, as with no device at all.
                if (started_)
                    StopStream();
                asleep_.store(true);
                while (!stop_.load()) {
                    Drain();
                    WaitForSingleObject(controlEvent_, INFINITE);
                }
            }
        }
        CloseDevice();
        if (com)
            CoUninitialize();
    }

    AudioFill fill_;
    std::chrono::milliseconds quiet_;
    std::atomic<int>& streamsRunning_;
    AudioSpec spec_;
    HANDLE bufferEvent_ = nullptr;
    HANDLE controlEvent_ = nullptr;
    std::atomic<bool> start_{false};
    std::atomic<bool> stop_{false};
    std::atomic<bool> pending_{false};  // a play the mixer has not looked at yet
    std::atomic<bool> asleep_{false};   // the stream is stopped, or stopping, for quiet
    bool started_ = false;
    long long quietFrames_ = 0;  // audio thread only
    std::thread thread_;
    IMMDeviceEnumerator* enumerator_ = nullptr;
    IMMDevice* device_ = nullptr;
    IAudioClient* client_ = nullptr;
    IAudioRenderClient* render_ = nullptr;
    WAVEFORMATEX* format_ = nullptr;
    bool floatSamples_ = false;
    UINT32 bufferFrames_ = 0;
    std::vector<float> scratch_;
};

}  // namespace

std::unique_ptr<AudioOutput> WasapiAudioSystem::Open(const AudioSpec&, AudioFill fill)
{
    auto output = std::make_unique<WasapiOutput>(std::move(fill), quiet_, streamsRunning_);
    if (!output->Open())
        return nullptr;
    return output;
}

void InstallWasapiAudio()
{
    static WasapiAudioSystem system;
    SetAudioSystem(&system);
}
