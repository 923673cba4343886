/*
 * Makes a form a top-level window whose host comes from the window system, and links that host
 * back to the form. The host calls back with paint and input requests while the UI lock is held.
 * Pointer input is passed down to the windowed control that should get it. Showing and hiding are
 * turned into the host's show commands. Layout reading is bracketed by BeginLayout and EndLayout.
 * DestroyForm tears the form down once, whether it is called by the destructor or earlier.
 */
#include "platform/controls/Form.h"

#include "platform/controls/Application.h"
#include "platform/core/UILock.h"
#include "platform/services/Focus.h"
#include "platform/window/WindowSystem.h"

#include <cassert>

TForm::TForm(TComponent* owner) : TWinControl(owner)
{
    SetVisible(false);
}

TForm::~TForm()
{
    DestroyForm();
}

void TForm::SetCaption(const std::string& caption)
{
    caption_ = caption;
    if (HandleAllocated() && window_->Host() != nullptr)
        window_->Host()->SetCaption(caption);
}

void TForm::SetClientSize(int width, int height)
{
    clientWidth_ = width;
    clientHeight_ = height;
    // The outer box adds one frame border on each side and the caption row on top, so the stored
    // width is the client width plus 2 * kFrameBorder. Children are told afterwards so that
    // aligned ones follow the new client area.
    SetBounds(Left(), Top(), width + 2 * kFrameBorder, height + 2 * kFrameBorder + kCaptionHeight);
    for (TControl* c : Controls())
        c->ParentClientChanged();
}

void TForm::SetWindowState(TWindowState state)
{
    windowState_ = state;
    // A hidden form only records the state; VisibleChanged applies it when the form is next shown.
    if (Visible() && HandleAllocated() && window_->Host() != nullptr)
        window_->Host()->Show(state == wsMaximized   ? SW_SHOWMAXIMIZED
                              : state == wsMinimized ? SW_SHOWMINIMIZED
                                                     : SW_SHOWNORMAL);
}

void TForm::CreateWnd()
{
    TWinControl::CreateWnd();
    WindowParams params;
    params.caption = caption_;
    // The window is made while the form reads its layout, before CreateForm names it the main
    // form; the application's first form is the one it will name.
    params.mainWindow = Application != nullptr && (Application->MainForm() == this ||
                                                   (Application->MainForm() == nullptr && Owner() == Application));
    params.paint = [this](DrawList& list) { PaintClient(list); };
    params.input = [this](std::uint32_t msg, std::int32_t wParam, std::int32_t lParam) {
        ReceiveInput(msg, wParam, lParam);
    };
    params.left = Left();
    params.top = Top();
    params.clientWidth = clientWidth_;
    params.clientHeight = clientHeight_;
    // The host takes the caption, position and client size as they are now. A later caption
    // reaches it through SetCaption.
    window_->SetHost(CurrentWindowSystem().CreateHost(*window_, params));
}

void TForm::Show()
{
    SetVisible(true);
}
void TForm::Hide()
{
    SetVisible(false);
}

void TForm::VisibleChanged()
{
    if (Visible()) {
        // Showing a form makes its window the first time, so the host exists before the show
        // command.
        HWND wnd = Handle();
        if (wnd->Host() != nullptr)
            wnd->Host()->Show(windowState_ == wsMaximized   ? SW_SHOWMAXIMIZED
                              : windowState_ == wsMinimized ? SW_SHOWMINIMIZED
                                                            : SW_SHOWNORMAL);
    } else if (HandleAllocated() && window_->Host() != nullptr) {
        window_->Host()->Show(SW_HIDE);
    }
}

void TForm::Close()
{
    // Closing the main form ends the message loop. Any other form is only hidden and keeps its
    // window.
    if (Application != nullptr && Application->MainForm() == this)
        Application->Terminate();
    else
        Hide();
}

void TForm::WndProc(TMessage& message)
{
    switch (message.Msg) {
    case WM_CLOSE:
        Close();
        break;
    case WM_ACTIVATE:
        if (Application != nullptr && Application->MainForm() == this)
            SetMainWindowActive(message.WParam != 0);
        break;
    default:
        TWinControl::WndProc(message);
    }
}

void TForm::ReceiveInput(std::uint32_t msg, std::int32_t wParam, std::int32_t lParam)
{
    assert(UILock::HeldByThisThread());
    // Pointer messages come in client coordinates and are routed to a child. Every other message
    // goes to the form's own window procedure.
    if (msg >= WM_MOUSEMOVE && msg <= WM_MBUTTONUP)
        DispatchPointer(msg, wParam, ParamX(lParam), ParamY(lParam));
    else
        SendMessage(Handle(), msg, wParam, lParam);
}

void TForm::DispatchPointer(std::uint32_t msg, std::int32_t wParam, int x, int y)
{
    TWinControl* target = this;
    int originX = 0;
    int originY = 0;
    auto originOf = [this](TControl* c, int& ox, int& oy) {
        ox = oy = 0;
        for (; c != nullptr && c != this; c = c->Parent()) {
            ox += c->Left();
            oy += c->Top();
        }
    };
    if (TControl* capture = CaptureControl()) {
        auto* window = dynamic_cast<TWinControl*>(capture);
        // The capture holder keeps the pointer even outside its box. A plain element is reached
        // through its parent window, whose RoutePointer hands the message on. A capture on another
        // form drops the message.
        target = window != nullptr ? window : capture->Parent();
        if (target == nullptr || target->TopLevel() != this)
            return;
        originOf(target, originX, originY);
    } else {
        // This walks down through the topmost windowed child under the point, collecting offsets.
        // For example, with a panel at (10,20), a point at (15,25) reaches the panel as (5,5).
        while (TWinControl* child = target->WindowedChildAt(x - originX, y - originY)) {
            originX += child->Left();
            originY += child->Top();
            target = child;
        }
    }
    target->Perform(msg, wParam, MakePointParam(x - originX, y - originY));
}

void TForm::PaintClient(DrawList& list) const
{
    assert(UILock::HeldByThisThread());
    RECT client{0, 0, clientWidth_, clientHeight_};
    AddFill(list, client, client, Color());
    PaintChildren(list, 0, 0, client);
}

void TForm::BeginLayout()
{
    Loading();
    loadedList_.clear();
    // The form is first in the list, so it gets Loaded before the elements read after it.
    loadedList_.push_back(this);
}

void TForm::EndLayout()
{
    // Taken as a copy: a notification may not add to the list, but must not see it move either.
    std::vector<TComponent*> list = std::move(loadedList_);
    for (TComponent* c : list) {
        c->Loaded();
        YieldDuringStart();
    }
}

void TForm::ElementRead()
{
    YieldDuringStart();
}

void TForm::DoCreate()
{
    if (onCreate_)
        RunHandler([this] { onCreate_(this); });
}

void TForm::DestroyForm()
{
    if (destroying_)
        return;
    destroying_ = true;
    // Clearing the capture first keeps pointer routing away from elements about to be deleted.
    SetCaptureControl(nullptr);
    Hide();
    // A save that fails while the window goes (the placement file) is reported, and the
    // shutdown goes on.
    RunHandler([this] { DestroyHandle(); });
    // The visual elements first, each window together with its own elements, then the rest
    // last-first.
    auto destroyControl = [](TControl* control) {
        // A child's destructor detaches it from Controls, so taking the back each time empties the
        // list.
        if (auto* window = dynamic_cast<TWinControl*>(control))
            while (!window->Controls().empty())
                delete window->Controls().back();
        delete control;
    };
    while (!Controls().empty())
        destroyControl(Controls().back());
    // Owned components that are not visual elements go last.
    DestroyComponents();
}
