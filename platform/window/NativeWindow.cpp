/*
 * Implements the native window layer: a registry of live windows that each call checks before
 * following a handle, window procedures swapped and called through shared pointers, and placement
 * and iconic queries forwarded to a window's host. Windows register on construction and unregister
 * on destruction, both under one mutex. Destroy marks a window dead after sending WM_DESTROY, so
 * IsWindow refuses it from then on even while the object still exists.
 */
#include "platform/window/NativeWindow.h"

#include "platform/core/UILock.h"

#include <algorithm>
#include <mutex>

namespace {

class ObjectProcedure final : public WindowProcedure {
public:
    explicit ObjectProcedure(std::function<void(TMessage&)> method) : method_(std::move(method)) {}
    // Result starts at 0, so a method that never sets it makes the call return 0; the handle is
    // not passed to the method.
    std::int32_t Call(HWND, std::uint32_t msg, std::int32_t wParam, std::int32_t lParam) override
    {
        TMessage message{msg, wParam, lParam, 0};
        method_(message);
        return message.Result;
    }

private:
    std::function<void(TMessage&)> method_;
};

// Live windows, so that a stale handle is recognised instead of followed.
std::vector<NativeWindow*>& LiveWindows()
{
    static std::vector<NativeWindow*> live;
    return live;
}
// Guards the live list in the constructor, destructor and IsWindow.
std::mutex liveMutex;

}  // namespace

WNDPROC MakeObjectInstance(std::function<void(TMessage&)> method)
{
    return std::make_shared<ObjectProcedure>(std::move(method));
}

NativeWindow::NativeWindow(WNDPROC defaultProc, NativeWindow* parent) : proc_(std::move(defaultProc)), parent_(parent)
{
    std::lock_guard lock(liveMutex);
    LiveWindows().push_back(this);
}

NativeWindow::~NativeWindow()
{
    std::lock_guard lock(liveMutex);
    auto& live = LiveWindows();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

WNDPROC NativeWindow::ReplaceProc(WNDPROC proc)
{
    // Hands the caller the previous procedure, possibly null, so it can chain to it.
    std::swap(proc_, proc);
    return proc;
}

void NativeWindow::Destroy()
{
    // Once destroyed_ is set, further calls return at once.
    if (destroyed_)
        return;
    // The destructor runs even when the procedure throws, so the window is marked destroyed and
    // its host released either way.
    struct Finish {
        NativeWindow* self;
        ~Finish()
        {
            self->destroyed_ = true;
            self->host_.reset();
        }
    } finish{this};
    if (proc_)
        proc_->Call(this, WM_DESTROY, 0, 0);
}

WNDPROC SetWindowProc(HWND wnd, WNDPROC proc)
{
    // A stale or destroyed handle yields nullptr, and the given procedure is dropped.
    return IsWindow(wnd) ? wnd->ReplaceProc(std::move(proc)) : nullptr;
}

WNDPROC GetWindowProc(HWND wnd)
{
    return IsWindow(wnd) ? wnd->Proc() : nullptr;
}

std::int32_t CallWindowProc(const WNDPROC& proc, HWND wnd, std::uint32_t msg, std::int32_t wParam, std::int32_t lParam)
{
    // A null procedure counts as handled with result 0.
    return proc ? proc->Call(wnd, msg, wParam, lParam) : 0;
}

std::int32_t SendMessage(HWND wnd, std::uint32_t msg, std::int32_t wParam, std::int32_t lParam)
{
    if (!IsWindow(wnd))
        return 0;
    WNDPROC proc = wnd->Proc();  // held, so that a procedure that unhooks itself stays alive
    return CallWindowProc(proc, wnd, msg, wParam, lParam);
}

bool IsWindow(HWND wnd)
{
    if (wnd == nullptr)
        return false;
    std::lock_guard lock(liveMutex);
    const auto& live = LiveWindows();
    // A window that Destroy has finished with is refused even while it is still listed.
    return std::find(live.begin(), live.end(), wnd) != live.end() && !wnd->Destroyed();
}

bool GetWindowPlacement(HWND wnd, WINDOWPLACEMENT* placement)
{
    // length must equal sizeof(WINDOWPLACEMENT): the default of 44 is three 4-byte fields, two
    // 8-byte points and a 16-byte rect; child windows have no host and also get false.
    if (!IsWindow(wnd) || wnd->Host() == nullptr || placement == nullptr ||
        placement->length != sizeof(WINDOWPLACEMENT))
        return false;
    return wnd->Host()->GetPlacement(*placement);
}

bool SetWindowPlacement(HWND wnd, const WINDOWPLACEMENT* placement)
{
    if (!IsWindow(wnd) || wnd->Host() == nullptr || placement == nullptr ||
        placement->length != sizeof(WINDOWPLACEMENT))
        return false;
    return wnd->Host()->SetPlacement(*placement);
}

bool IsIconic(HWND wnd)
{
    return IsWindow(wnd) && wnd->Host() != nullptr && wnd->Host()->IsIconic();
}

void DeliverInput(const WindowParams& params, std::uint32_t msg, std::int32_t wParam, std::int32_t lParam)
{
    // The UI lock is held for the whole input call; an empty input only takes and drops the lock.
    UIGuard guard;
    if (params.input)
        params.input(msg, wParam, lParam);
}
