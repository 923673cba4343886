#include "platform/win32/WasapiAudio.h"

#include <windows.h>
// After <windows.h>, which they need.
#include <audioclient.h>
#include <mmdeviceapi.h>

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
// the buffer each time the engine signals that a period has been played.
class WasapiOutput final : public AudioOutput {
public:
    explicit WasapiOutput(AudioFill fill) : fill_(std::move(fill))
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
        if (FAILED(client_->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, kBufferDuration, 0,
                                       format_, nullptr)))
            return false;
        if (FAILED(client_->SetEventHandle(bufferEvent_)) || FAILED(client_->GetBufferSize(&bufferFrames_)))
            return false;
        if (FAILED(client_->GetService(__uuidof(IAudioRenderClient), reinterpret_cast<void**>(&render_))))
            return false;
        spec_ =
            AudioSpec{static_cast<int>(format_->nSamplesPerSec), format_->nChannels, static_cast<int>(bufferFrames_)};
        scratch_.resize(static_cast<std::size_t>(bufferFrames_) * format_->nChannels);
        return true;
    }

    void CloseDevice()
    {
        if (client_ != nullptr && started_)
            client_->Stop();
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
        if (floatSamples_) {
            fill_(reinterpret_cast<float*>(data), static_cast<int>(frames));
        } else {
            fill_(scratch_.data(), static_cast<int>(frames));
            auto* out = reinterpret_cast<std::int16_t*>(data);
            for (std::size_t i = 0; i < static_cast<std::size_t>(frames) * format_->nChannels; ++i) {
                float s = scratch_[i] < -1.0f ? -1.0f : scratch_[i] > 1.0f ? 1.0f : scratch_[i];
                out[i] = static_cast<std::int16_t>(s * 32767.0f);
            }
        }
        return SUCCEEDED(render_->ReleaseBuffer(frames, 0));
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
            if (!stop_.load() && FillFree() && SUCCEEDED(client_->Start())) {
                started_ = true;
                HANDLE handles[2] = {controlEvent_, bufferEvent_};
                while (!stop_.load()) {
                    const DWORD woke = WaitForMultipleObjects(2, handles, FALSE, 2000);
                    if (woke == WAIT_OBJECT_0 + 1 && !FillFree())
                        break;  // the device went away: the game goes on silently
                }
            }
        }
        CloseDevice();
        if (com)
            CoUninitialize();
    }

    AudioFill fill_;
    AudioSpec spec_;
    HANDLE bufferEvent_ = nullptr;
    HANDLE controlEvent_ = nullptr;
    std::atomic<bool> start_{false};
    std::atomic<bool> stop_{false};
    bool started_ = false;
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
    auto output = std::make_unique<WasapiOutput>(std::move(fill));
    if (!output->Open())
        return nullptr;
    return output;
}

void InstallWasapiAudio()
{
    static WasapiAudioSystem system;
    SetAudioSystem(&system);
}
