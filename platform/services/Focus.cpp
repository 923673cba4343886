/*
 * Holds one flag, whether the main window is active, which any thread may set or read without a
 * lock.
 */
#include "platform/services/Focus.h"

#include <atomic>

namespace {
// Starts false until something calls SetMainWindowActive; relaxed access orders no other memory
// around it.
std::atomic<bool> mainWindowActive{false};
}

bool MainWindowActive()
{
    return mainWindowActive.load(std::memory_order_relaxed);
}
void SetMainWindowActive(bool active)
{
    mainWindowActive.store(active, std::memory_order_relaxed);
}
