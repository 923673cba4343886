#pragma once

#include <algorithm>
#include <chrono>
#include <thread>

// Polls a condition until it holds or the time is up; gives whether it came. It looks often at
// first, for what real ticks bring about within milliseconds, then every 20 ms, so that a
// condition that reads a window back leaves the machine to the program under test. The timeout
// is generous: the machines are shared, and slow under the sanitizers.
template <class Condition>
bool WaitFor(Condition&& condition, std::chrono::milliseconds timeout = std::chrono::seconds(30))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::chrono::microseconds pause(200);
    for (;;) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(pause);
        pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(20));
    }
}
