#pragma once

#include "platform/core/UILock.h"

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

// Work another thread hands to the window thread's message loop (an error box for a tick's
// error): kept until the loop runs it, each piece under the UI lock.
class PostedWork {
public:
    void Add(std::function<void()> work)
    {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
    }

    void RunAll()
    {
        std::vector<std::function<void()>> work;
        {
            std::lock_guard lock(mutex_);
            work.swap(work_);
        }
        for (auto& w : work) {
            UIGuard guard;
            w();
        }
    }

private:
    std::mutex mutex_;
    std::vector<std::function<void()>> work_;
};
