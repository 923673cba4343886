// The Windows counterpart of timer_accuracy: the game's timer service on each of the two Windows
// waits it can sleep on (a high-resolution waitable timer, the multimedia timer's one-shot
// events), at the step timer's fastest and slowest periods. Prints the median and 99th percentile of each period's
// error and the drift.
//
// Usage: timer_accuracy_win [--seconds N]   (5 seconds per period and method by default)
#include "platform/services/DeadlineWaiter.h"
#include "platform/services/PreciseTimerService.h"

// Lean: the multimedia header would clash with the service's own timeSetEvent.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Recorder {
    std::vector<std::int64_t> times;
    std::atomic<std::size_t> count{0};
    void Record()
    {
        std::size_t n = count.load(std::memory_order_relaxed);
        if (n < times.size()) {
            times[n] = MonotonicNs();
            count.store(n + 1, std::memory_order_release);
        }
    }
};

void ServiceTick(std::uint32_t, std::uint32_t, std::uintptr_t user, std::uintptr_t, std::uintptr_t)
{
    reinterpret_cast<Recorder*>(user)->Record();
}

void Report(const char* method, std::uint32_t periodMs, std::int64_t start, Recorder& r)
{
    const std::size_t n = r.count.load();
    if (n == 0) {
        std::printf("%5u ms  %-24s no ticks\n", periodMs, method);
        return;
    }
    const std::int64_t period = std::int64_t{periodMs} * 1'000'000;
    std::vector<std::int64_t> errors;
    std::int64_t previous = start;
    for (std::size_t i = 0; i < n; ++i) {
        errors.push_back(std::llabs(r.times[i] - previous - period));
        previous = r.times[i];
    }
    std::sort(errors.begin(), errors.end());
    const double drift = static_cast<double>(r.times[n - 1] - start - period * static_cast<std::int64_t>(n)) / 1e6;
    std::printf("%5u ms  %-24s %7zu  %10.1f us  %10.1f us  %+9.3f ms\n", periodMs, method, n,
                static_cast<double>(errors[n / 2]) / 1000.0,
                static_cast<double>(errors[std::min(n - 1, n * 99 / 100)]) / 1000.0, drift);
}

}  // namespace

int main(int argc, char** argv)
{
    double seconds = 5;
    if (argc == 3 && std::strcmp(argv[1], "--seconds") == 0)
        seconds = std::atof(argv[2]);
    std::printf("%.1f s per period and method\n", seconds);
    std::printf("period   method                     ticks  median |err|     p99 |err|        drift\n");
    for (std::uint32_t periodMs : {4u, 15u}) {
        const auto capacity = static_cast<std::size_t>(seconds * 1000.0 / periodMs * 2) + 64;
        const struct {
            const char* name;
            PreciseTimerService::WaiterFactory factory;
        } services[] = {{"service, waitable timer", &DeadlineWaiter::Create},
                        {"service, multimedia wait", &CreateMultimediaWaiter}};
        for (const auto& s : services) {
            Recorder r;
            r.times.resize(capacity);
            PreciseTimerService service(s.factory);
            const std::int64_t start = MonotonicNs();
            std::uint32_t id =
                service.SetEvent(periodMs, periodMs, &ServiceTick, reinterpret_cast<std::uintptr_t>(&r), TIME_PERIODIC);
            Sleep(static_cast<DWORD>(seconds * 1000));
            service.KillEvent(id);
            Report(s.name, periodMs, start, r);
        }
    }
    return 0;
}
