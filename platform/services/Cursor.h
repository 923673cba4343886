#pragma once

// The counted pointer display of the window system: the pointer is drawn while the count is 0 or
// more. Each call raises (show) or lowers (hide) the count by one and gives the new count.
int ShowCursor(bool show);
int CursorDisplayCount();
// The backend is told whenever drawing the pointer should change.
using CursorVisibilityHook = void (*)(bool visible);
void SetCursorVisibilityHook(CursorVisibilityHook hook);
// Back to the visible state with count 0, as at start-up (tests, and the program's end).
void ResetCursorDisplayCount();

// While a box is up the pointer is drawn, whatever the count: a hidden pointer would leave the
// player to find the OK button blind. The count itself is left alone, so when the last box goes
// the pointer is drawn again as the count says.
class CursorShownForBox {
public:
    CursorShownForBox();
    ~CursorShownForBox();
    CursorShownForBox(const CursorShownForBox&) = delete;
    CursorShownForBox& operator=(const CursorShownForBox&) = delete;
};
