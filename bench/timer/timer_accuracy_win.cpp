// The Windows counterpart of timer_accuracy: the game's timer service on each of the two Windows
// waits it can sleep on (a high-resolution waitable timer, the multimedia timer's one-shot
// events), at the step timer's fastest and slowest periods. Prints each period's median and 99th
// percentile error, the drift and the CPU share (of one core); first, how late each bare wait
// wakes, which the service's learnt lead has to cover by spinning.
//
// Usage: timer_accuracy_win [--seconds N]   (5 seconds per period and method by default)
#include "platform/services/DeadlineWaiter.h"
#include "platform/services/PreciseTimerService.h"

// Lean: the multimedia header would clash with the service's own timeSetEvent.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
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

// The process's CPU time so far, user and kernel, in nanoseconds.
std::int64_t ProcessCpuNs()
{
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto ns = [](FILETIME t) { return (std::int64_t{t.dwHighDateTime} << 32 | t.dwLowDateTime) * 100; };
    return ns(kernel) + ns(user);
}

void Report(const char* method, std::uint32_t periodMs, std::int64_t start, Recorder& r, double cpuShare)
{
    const std::size_t n = r.count.load();
    if (n == 0) {
        std::printf("%5u ms  %-24s no ticks  %5.1f %%\n", periodMs, method, cpuShare * 100);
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
    // Ticks given up after a stall of more than the service's catch-up (a loaded machine): each
    // adds a period to the drift.
    const long long lost = std::llround(drift / static_cast<double>(periodMs));
    std::printf("%5u ms  %-24s %7zu  %10.1f us  %10.1f us  %+9.3f ms  %5.1f %%  %s, %lld lost\n", periodMs, method, n,
                static_cast<double>(errors[n / 2]) / 1000.0,
                static_cast<double>(errors[std::min(n - 1, n * 99 / 100)]) / 1000.0, drift, cpuShare * 100,
                std::abs(drift) <= periodMs ? "within one period" : "MORE than one period", lost);
}

double Percentile(const std::vector<std::int64_t>& sorted, int percent)
{
    return static_cast<double>(sorted[std::min(sorted.size() - 1, sorted.size() * percent / 100)]) / 1000.0;
}

// Arms the bare waiter a few milliseconds ahead, over and over, and prints how late it wakes.
void WakeLatency(const char* method, const PreciseTimerService::WaiterFactory& factory)
{
    std::unique_ptr<DeadlineWaiter> waiter = factory();
    if (waiter == nullptr) {
        std::printf("%-24s  no timer\n", method);
        return;
    }
    std::vector<std::int64_t> late;
    for (int i = 0; i < 300; ++i) {
        const std::int64_t wakeAt = MonotonicNs() + 2'300'000;
        waiter->Arm(wakeAt);
        if (waiter->Wait())
            late.push_back(MonotonicNs() - wakeAt);
    }
    std::sort(late.begin(), late.end());
    std::printf("%-24s  %8.1f us  %8.1f us  %8.1f us  %8.1f us\n", method, Percentile(late, 0), Percentile(late, 50),
                Percentile(late, 90), Percentile(late, 99));
}

}  // namespace

int main(int argc, char** argv)
{
    double seconds = 5;
    if (argc == 3 && std::strcmp(argv[1], "--seconds") == 0)
        seconds = std::atof(argv[2]);
    const struct {
        const char* name;
        PreciseTimerService::WaiterFactory factory;
    } services[] = {{"service, waitable timer", &DeadlineWaiter::Create},
                    {"service, multimedia wait", &CreateMultimediaWaiter}};

    HANDLE probe =
        CreateWaitableTimerExW(nullptr, nullptr, 0x2 /* CREATE_WAITABLE_TIMER_HIGH_RESOLUTION */, TIMER_ALL_ACCESS);
    std::printf("high-resolution waitable timer: %s\n", probe != nullptr ? "yes" : "refused");
    if (probe != nullptr)
        CloseHandle(probe);
    std::printf("bare wait, armed 2.3 ms ahead: how late it wakes\n");
    std::printf("method                         least      median         p90         p99\n");
    for (const auto& s : services)
        WakeLatency(s.name, s.factory);

    std::printf("\n%.1f s per period and method\n", seconds);
    std::printf("period   method                     ticks  median |err|     p99 |err|        drift    cpu\n");
    for (std::uint32_t periodMs : {4u, 15u}) {
        const auto capacity = static_cast<std::size_t>(seconds * 1000.0 / periodMs * 2) + 64;
        for (const auto& s : services) {
            Recorder r;
            r.times.resize(capacity);
            PreciseTimerService service(s.factory);
            const std::int64_t cpuBefore = ProcessCpuNs();
            const std::int64_t start = MonotonicNs();
            std::uint32_t id =
                service.SetEvent(periodMs, periodMs, &ServiceTick, reinterpret_cast<std::uintptr_t>(&r), TIME_PERIODIC);
            Sleep(static_cast<DWORD>(seconds * 1000));
            service.KillEvent(id);
            const double cpuShare =
                static_cast<double>(ProcessCpuNs() - cpuBefore) / static_cast<double>(MonotonicNs() - start);
            Report(s.name, periodMs, start, r, cpuShare);
        }
    }
    return 0;
}
