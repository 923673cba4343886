#pragma once

// A PulseAudio server of a test's (or a benchmark's) own, and a recorder of what it plays.

#include "tests/support/TempDir.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// `pulseaudio -n` with a configuration of its own: one null sink "zimbrot" at float32le, 48000 Hz,
// stereo, so that what arrives can be compared sample for sample (without rewinds: a rewind
// renders again what the monitor has already sent), and the native protocol on a
// socket in a temporary folder with anonymous access. It never exits on idle; the object stops it.
class PulseServer {
public:
    static constexpr int Rate = 48000;
    static constexpr int Channels = 2;

    // How the server schedules its own threads. Tests run it as a plain process, so that parallel
    // runs on a busy machine share it fairly; a measurement of latency takes the server's defaults
    // (a raised priority and real-time scheduling, which root is granted), as a desktop runs it.
    enum class Scheduling { Plain, Default };

    explicit PulseServer(Scheduling scheduling = Scheduling::Plain);
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;
    ~PulseServer();

    // Whether it started and answers.
    bool Ok() const { return ok_; }
    int Pid() const { return pid_; }
    // "unix:<socket>", for PULSE_SERVER.
    std::string Address() const;
    // Points this process's sound clients at it, without autospawn, and SDL at its pulseaudio
    // driver.
    void UseForThisProcess() const;
    // The server's log, for a failure message.
    std::string Log() const;

private:
    TempDir dir_;
    int pid_ = -1;
    bool ok_ = false;
};

// Records the sink's monitor, interleaved float stereo, on a thread of its own from construction
// until Stop(). Each frame is placed on the steady clock: a read's end was at the monitor the
// stream's reported latency before the read returned, and the median of the reads fixes the offset.
class MonitorRecorder {
public:
    explicit MonitorRecorder(const PulseServer& server);
    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;
    ~MonitorRecorder();

    bool Ok() const { return ok_; }
    void Stop();
    // What is recorded so far (all of it once stopped).
    std::vector<float> Samples() const;
    std::size_t Frames() const;
    // When frame `frame` passed the sink, in steady_clock nanoseconds.
    std::int64_t FrameTimeNs(std::size_t frame) const;

private:
    void Run();

    void* stream_ = nullptr;   // pa_simple
    void* silence_ = nullptr;  // pa_simple: keeps the sink running, so that the monitor flows
    std::thread silenceThread_;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<float> samples_;
    std::vector<double> bases_;  // each read's estimate of the steady clock at frame 0
    std::thread thread_;
};
