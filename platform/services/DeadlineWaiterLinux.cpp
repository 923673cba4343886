/*
 * Waits for a deadline on Linux with a timerfd on the monotonic clock and an eventfd that Wake
 * writes to. Wait polls both descriptors and drains whichever fired. Create opens both as
 * non-blocking, and closes either one when the other fails. MonotonicNs reads the same clock, so
 * its times can be armed as absolute.
 */
#include "platform/services/DeadlineWaiter.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;

// One read empties a timerfd or an eventfd (not a semaphore one): a second would only fail.
void Drain(int fd)
{
    std::uint64_t count = 0;
    // Both descriptors are non-blocking, so reading an empty one fails at once instead of
    // blocking.
    [[maybe_unused]] ssize_t n = ::read(fd, &count, sizeof count);
}

class LinuxWaiter final : public DeadlineWaiter {
public:
    LinuxWaiter(int timerFd, int wakeFd) : timerFd_(timerFd), wakeFd_(wakeFd) {}
    ~LinuxWaiter() override
    {
        ::close(timerFd_);
        ::close(wakeFd_);
    }

    void Arm(std::int64_t wakeAtNs) override
    {
        itimerspec spec{};
        // For kNever the spec stays all zero, which disarms the timer; the zero interval makes
        // every arming one-shot.
        if (wakeAtNs != kNever) {
            // For example, 2'500'000'000 ns becomes 2 s and 500'000'000 ns.
            spec.it_value.tv_sec = static_cast<time_t>(wakeAtNs / kNsPerSecond);
            spec.it_value.tv_nsec = static_cast<long>(wakeAtNs % kNsPerSecond);
        }
        // As an absolute time, a deadline already past fires at once.
        timerfd_settime(timerFd_, TFD_TIMER_ABSTIME, &spec, nullptr);
    }

    bool Wait() override
    {
        pollfd fds[2] = {{timerFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        while (::poll(fds, 2, -1) < 0 && errno == EINTR) {
        }
        // Only what fired: every system call here comes before the tick.
        if (fds[0].revents != 0)
            Drain(timerFd_);
        if (fds[1].revents != 0)
            Drain(wakeFd_);
        // When both descriptors fired, the timer counts as the cause.
        return fds[0].revents != 0;
    }

    void Wake() override
    {
        std::uint64_t one = 1;
        // The eventfd counter adds up, so several Wakes before a Wait end only that one Wait.
        [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
    }

private:
    int timerFd_;
    int wakeFd_;
};

}  // namespace

std::int64_t MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * kNsPerSecond + ts.tv_nsec;
}

std::unique_ptr<DeadlineWaiter> DeadlineWaiter::Create()
{
    int timerFd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    int wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (timerFd >= 0 && wakeFd >= 0)
        return std::make_unique<LinuxWaiter>(timerFd, wakeFd);
    if (timerFd >= 0)
        ::close(timerFd);
    if (wakeFd >= 0)
        ::close(wakeFd);
    return nullptr;
}
