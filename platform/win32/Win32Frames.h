#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>

// The pace of the windows' frames, on the <windows.h> side of the backend. A window paints at
// most once a refresh of its display: a screen shows no more, and at 250 ball steps a second a
// paint each would cost the window thread and the window server a whole window each time.
// After a paint the window is "watching" for one refresh: changes then only mark it dirty, and
// the message loop, waiting on a high-resolution timer, has it paint when the frame is due. A
// frame with nothing to show ends the watch, so the next change after a quiet stretch is
// painted at once. The last change always reaches the screen: the due frame sees it, or it
// asks the window thread for a paint. Only that thread decides on a paint, so none comes less
// than a refresh after the one before while the loop is ours.
namespace win32 {

inline constexpr std::int64_t kNoFrame = INT64_MAX;

class FramePace {
public:
    // `frame` paints the window now (window thread).
    FramePace(HWND hwnd, std::function<void()> frame);
    ~FramePace();
    FramePace(const FramePace&) = delete;
    FramePace& operator=(const FramePace&) = delete;

    // Any thread: something the window shows changed.
    void Changed();
    // Window thread, as a paint starts, before the picture is taken.
    void Painting();
    // Window thread: what a message to the window means for its frames (a modal loop of the
    // system's, a move to another display, a new display mode). True for the pace's own message,
    // which the window leaves alone; the others it handles as before.
    bool Note(UINT msg);
    // Window thread: whether a held change's frame is due (`paint`); gives when to look again,
    // or kNoFrame.
    std::int64_t Due(std::int64_t nowNs, bool& paint);
    // Window thread: whether a change is held.
    bool Held() const { return dirty_.load(); }
    // Window thread: paints the window now.
    void Paint() { frame_(); }

private:
    // Looked up again when the window is on another display, or the display's mode changed.
    void NoteRefresh(bool force);

    // Window thread: a change came; it is painted now unless a frame is held back.
    void PaintSoon();

    HWND hwnd_;
    std::function<void()> frame_;
    HMONITOR monitor_ = nullptr;
    std::int64_t frameNs_ = 0;
    std::int64_t nextFrameNs_ = 0;
    std::atomic<bool> dirty_{false};
    // Set while a paint was made less than a refresh ago: the loop looks at dirty_ when the
    // next is due, so a change need not invalidate the window.
    std::atomic<bool> watching_{false};
    // The pace's message is on its way to the window.
    std::atomic<bool> asked_{false};
};

// Window thread: paints the windows whose held frames are due; gives the earliest time a window
// must be looked at again, or kNoFrame.
std::int64_t DueFrames(std::int64_t nowNs);
// Runs this thread's messages until `stop` answers true (asked again after every message) or a
// WM_QUIT comes, painting the held frames when due.
void RunPacedLoop(const std::function<bool()>& stop);

// Window thread: a modal loop of the system's (a box, a move of the window, the system menu)
// runs between the two calls. It does not wait for due frames, so meanwhile every change is
// painted as it comes, and held ones are painted on entry.
void EnterSystemLoop();
void LeaveSystemLoop();

}  // namespace win32
