/*
 * Keeps the installed window system in one file-level pointer; CurrentWindowSystem throws while
 * none is set, whereas YieldDuringStart then does nothing.
 */
#include "platform/window/WindowSystem.h"

#include <stdexcept>

namespace {
WindowSystem* current = nullptr;
}

WindowSystem& CurrentWindowSystem()
{
    if (current == nullptr)
        throw std::logic_error("no window system installed");
    return *current;
}

// Passing nullptr uninstalls it.
void SetWindowSystem(WindowSystem* system)
{
    current = system;
}
bool HasWindowSystem()
{
    return current != nullptr;
}

void YieldDuringStart()
{
    if (current != nullptr)
        current->YieldDuringStart();
}
