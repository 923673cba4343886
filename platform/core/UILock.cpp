#include "platform/core/UILock.h"

#include <array>

namespace {
std::mutex uiMutex;
thread_local bool heldHere = false;

struct Deferred {
    void (*call)(void*);
    void* context;
};
// Few callers defer anything (the window systems' wakes); one more than those is dropped into a
// call at once.
thread_local std::array<Deferred, 4> deferred;
thread_local std::size_t deferredCount = 0;
}  // namespace

void UILock::Lock()
{
    uiMutex.lock();
    heldHere = true;
}

void UILock::Unlock()
{
    heldHere = false;
    uiMutex.unlock();
    for (std::size_t i = 0; i < deferredCount; ++i)
        deferred[i].call(deferred[i].context);
    deferredCount = 0;
}

void UILock::AfterUnlock(void (*call)(void*), void* context)
{
    if (!heldHere) {
        call(context);
        return;
    }
    for (std::size_t i = 0; i < deferredCount; ++i)
        if (deferred[i].call == call && deferred[i].context == context)
            return;
    if (deferredCount == deferred.size()) {
        call(context);
        return;
    }
    deferred[deferredCount++] = {call, context};
}

bool UILock::HeldByThisThread()
{
    return heldHere;
}
