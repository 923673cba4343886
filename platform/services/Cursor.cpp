#include "platform/services/Cursor.h"

#include <mutex>

namespace {

// Held while the pointer's state is decided and the backend told, so that the backend hears the
// changes in the order they were made.
std::mutex stateMutex;
int displayCount = 0;
int boxesUp = 0;
CursorVisibilityHook visibilityHook = nullptr;

bool Drawn()
{
    return displayCount >= 0 || boxesUp > 0;
}

// Runs `change` and tells the backend when it changed whether the pointer is drawn.
template <typename Change> void Apply(Change change)
{
    std::lock_guard lock(stateMutex);
    const bool before = Drawn();
    change();
    if (const bool after = Drawn(); after != before && visibilityHook != nullptr)
        visibilityHook(after);
}

}  // namespace

int ShowCursor(bool show)
{
    int after = 0;
    Apply([&] { after = displayCount += show ? 1 : -1; });
    return after;
}

int CursorDisplayCount()
{
    std::lock_guard lock(stateMutex);
    return displayCount;
}

void SetCursorVisibilityHook(CursorVisibilityHook hook)
{
    std::lock_guard lock(stateMutex);
    visibilityHook = hook;
}

void ResetCursorDisplayCount()
{
    Apply([] { displayCount = 0; });
}

CursorShownForBox::CursorShownForBox()
{
    Apply([] { ++boxesUp; });
}

CursorShownForBox::~CursorShownForBox()
{
    Apply([] { --boxesUp; });
}
