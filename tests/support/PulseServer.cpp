/*
 * Runs a private PulseAudio server for the sound suites and records what its null sink plays.
 * PulseServer writes server and client configuration into its temporary folder, spawns pulseaudio
 * with its own home, runtime and state paths, and counts as ready once the native socket exists.
 * MonitorRecorder records the sink's monitor while a second stream plays silence into the sink.
 * Its reader thread appends each chunk together with an estimate of when frame zero played, from
 * which FrameTimeNs maps a frame to steady-clock time.
 */
#include "tests/support/PulseServer.h"

#include "tests/support/Processes.h"
#include "tests/support/WaitFor.h"

#include <pulse/simple.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// The steady clock is used so that time stamps cannot jump with changes to the wall clock.
std::int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

PulseServer::PulseServer(Scheduling scheduling)
{
    {
        std::ofstream config(dir_ / "server.pa");
        // The sink takes the same sample format, rate and channel count that the recorder asks
        // for.
        config << "load-module module-null-sink sink_name=zimbrot format=float32le rate=" << Rate
               << " channels=" << Channels << " norewinds=1\n"
               << "load-module module-native-protocol-unix socket=" << (dir_ / "native") << " auth-anonymous=1\n"
               << "set-default-sink zimbrot\n";
        std::ofstream client(dir_ / "client.conf");
        // With autospawn off, clients that reach for this configuration never start a server of
        // their own.
        client << "autospawn = no\n";
    }
    std::filesystem::create_directories(dir_ / "home");
    std::vector<std::string> command{"pulseaudio",
                                     "-n",
                                     "-F",
                                     dir_ / "server.pa",
                                     "--daemonize=no",
                                     "--exit-idle-time=-1",
                                     "--use-pid-file=no",
                                     "--log-target=stderr"};
    // Plain scheduling runs the server without realtime or raised priority.
    if (scheduling == Scheduling::Plain)
        command.insert(command.end(), {"--realtime=no", "--high-priority=no"});
    pid_ = Spawn(command,
                 {{"HOME", dir_ / "home"},
                  {"PULSE_RUNTIME_PATH", dir_ / "run"},
                  {"PULSE_STATE_PATH", dir_ / "state"},
                  {"PULSE_CLIENTCONFIG", dir_ / "client.conf"}},
                 dir_.Path(), dir_ / "server.log");
    // The server is ready only when the spawn succeeded and the socket appeared within WaitFor's
    // limit.
    ok_ = pid_ > 0 && WaitFor([&] { return std::filesystem::exists(dir_ / "native"); });
}

PulseServer::~PulseServer()
{
    if (pid_ > 0)
        Stop(pid_);
}

std::string PulseServer::Address() const
{
    // Clients name a socket address with a "unix:" prefix.
    return "unix:" + (dir_ / "native");
}

void PulseServer::UseForThisProcess() const
{
    // The values are overwritten so that later clients in this process, SDL included, reach this
    // server.
    setenv("PULSE_SERVER", Address().c_str(), 1);
    setenv("PULSE_CLIENTCONFIG", (dir_ / "client.conf").c_str(), 1);
    setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
}

std::string PulseServer::Log() const
{
    std::ifstream in(dir_ / "server.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

MonitorRecorder::MonitorRecorder(const PulseServer& server)
{
    pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, PulseServer::Rate, PulseServer::Channels};
    // Small fragments: reads come often, each a measure of where the stream stands.
    pa_buffer_attr attr{};
    // Setting maxlength to all ones leaves the buffer limit to the server.
    attr.maxlength = static_cast<std::uint32_t>(-1);
    // A fragment is ten milliseconds: Rate / 100 frames, each Channels floats.
    attr.fragsize = static_cast<std::uint32_t>(PulseServer::Rate / 100 * PulseServer::Channels * sizeof(float));
    const std::string address = server.Address();
    // The server may still be loading its modules when the socket appears.
    WaitFor([&] {
        int error = 0;
        stream_ = pa_simple_new(address.c_str(), "zimbrot-test", PA_STREAM_RECORD, "zimbrot.monitor", "monitor", &spec,
                                nullptr, &attr, &error);
        return stream_ != nullptr;
    });
    // Without a record stream, neither thread is started.
    if (stream_ == nullptr)
        return;
    // A sink with no stream to play may stop feeding its monitor for a long while: ours plays
    // silence all along.
    int error = 0;
    silence_ = pa_simple_new(address.c_str(), "zimbrot-test", PA_STREAM_PLAYBACK, nullptr, "silence", &spec, nullptr,
                             nullptr, &error);
    if (silence_ != nullptr)
        silenceThread_ = std::thread([this] {
            std::vector<float> zeros(static_cast<std::size_t>(PulseServer::Rate / 100) * PulseServer::Channels);
            int error = 0;
            // Silence is written until Stop is asked for or a write fails.
            while (!stop_.load() && pa_simple_write(static_cast<pa_simple*>(silence_), zeros.data(),
                                                    zeros.size() * sizeof(float), &error) >= 0) {
            }
        });
    thread_ = std::thread([this] { Run(); });
    // The monitor sends nothing for a while after connecting: wait until frames flow.
    ok_ = WaitFor([&] { return Frames() > PulseServer::Rate / 10; });
}

MonitorRecorder::~MonitorRecorder()
{
    // The threads are joined before the streams they use are freed.
    Stop();
    if (stream_ != nullptr)
        pa_simple_free(static_cast<pa_simple*>(stream_));
    if (silence_ != nullptr)
        pa_simple_free(static_cast<pa_simple*>(silence_));
}

void MonitorRecorder::Stop()
{
    stop_.store(true);
    if (thread_.joinable())
        thread_.join();
    if (silenceThread_.joinable())
        silenceThread_.join();
}

void MonitorRecorder::Run()
{
    auto* stream = static_cast<pa_simple*>(stream_);
    std::vector<float> chunk(static_cast<std::size_t>(PulseServer::Rate / 100) * PulseServer::Channels);
    while (!stop_.load()) {
        int error = 0;
        // The read blocks until the chunk is full; a failed read ends the thread.
        if (pa_simple_read(stream, chunk.data(), chunk.size() * sizeof(float), &error) < 0)
            return;
        const std::int64_t now = NowNs();
        // The latency is how far the monitor stream's playback lags the moment of the read.
        const pa_usec_t latency = pa_simple_get_latency(stream, &error);
        std::lock_guard lock(mutex_);
        samples_.insert(samples_.end(), chunk.begin(), chunk.end());
        // `end` is the number of frames recorded so far, counting this chunk.
        const double end = static_cast<double>(samples_.size() / PulseServer::Channels);
        // Each base estimates when frame zero played: the read time, less the latency, less the
        // duration of all frames so far.
        bases_.push_back(static_cast<double>(now) - static_cast<double>(latency) * 1000.0 -
                         end * 1e9 / PulseServer::Rate);
    }
}

std::vector<float> MonitorRecorder::Samples() const
{
    std::lock_guard lock(mutex_);
    return samples_;
}

std::size_t MonitorRecorder::Frames() const
{
    std::lock_guard lock(mutex_);
    return samples_.size() / PulseServer::Channels;
}

std::int64_t MonitorRecorder::FrameTimeNs(std::size_t frame) const
{
    std::lock_guard lock(mutex_);
    // Before the first read there is no estimate, so the result is 0.
    if (bases_.empty())
        return 0;
    // The median: a read that returns late and one whose latency is stale fall on either side.
    std::vector<double> bases = bases_;
    // The selection works on a copy, so `bases_` keeps its order.
    std::nth_element(bases.begin(), bases.begin() + static_cast<std::ptrdiff_t>(bases.size() / 2), bases.end());
    // The frame's time is the base plus frame / Rate seconds, so frame Rate comes one second after
    // frame zero.
    return static_cast<std::int64_t>(bases[bases.size() / 2] + static_cast<double>(frame) * 1e9 / PulseServer::Rate);
}
