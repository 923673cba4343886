#include "platform/win32/Win32Application.h"

#include "platform/core/WideText.h"
#include "platform/win32/Win32Api.h"

#include <atomic>
#include <mutex>

namespace win32 {
namespace {

const wchar_t kClassName[] = L"ZimbrotApplication";
// The caption and system menu that the task-bar button's menu is made from, and the minimise box
// without which the task bar does not minimise a window.
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
// Hands the activation on to the main window, or to the box over it.
constexpr UINT kActivateOwned = WM_APP;

std::atomic<HWND> application{nullptr};
std::atomic<HWND> mainWindow{nullptr};
// The main window was hidden by a minimise and comes back with the restore.
bool hiddenByMinimise = false;

bool IsMinimise(UINT showCmd)
{
    return showCmd == SW_SHOWMINIMIZED || showCmd == SW_MINIMIZE || showCmd == SW_SHOWMINNOACTIVE ||
           showCmd == SW_FORCEMINIMIZE;
}

void HideMainWindow()
{
    HWND main = mainWindow.load();
    if (main != nullptr && IsWindowVisible(main)) {
        ShowWindow(main, SW_HIDE);
        hiddenByMinimise = true;
    }
}

LRESULT CALLBACK ApplicationProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_SYSCOMMAND:
        switch (wParam & 0xFFF0) {
        case SC_MINIMIZE:
            MinimiseApplication();
            return 0;
        case SC_RESTORE:
            if (IsIconic(hwnd)) {
                RestoreApplication();
                return 0;
            }
            break;
        default:
            break;
        }
        break;
    case WM_CLOSE:
        // The task-bar button's Close: the main window decides, as with its own close box.
        if (HWND main = mainWindow.load())
            PostMessageW(main, WM_CLOSE, 0, 0);
        return 0;
    case WM_SETFOCUS:
        if (!IsIconic(hwnd))
            PostMessageW(hwnd, kActivateOwned, 0, 0);
        return 0;
    case kActivateOwned:
        if (GetActiveWindow() == hwnd && !IsIconic(hwnd)) {
            HWND popup = GetLastActivePopup(hwnd);
            if (popup != hwnd && IsWindowVisible(popup) && IsWindowEnabled(popup))
                SetActiveWindow(popup);
        }
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

HWND CreateApplicationWindow(const wchar_t* caption)
{
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &ApplicationProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        // The task-bar button's icon: the program's icon resource, number 1.
        wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(1));
        wc.hIconSm = wc.hIcon;
        wc.lpszClassName = kClassName;
        RegisterClassExW(&wc);
    });
    if (HWND existing = application.load())
        return existing;
    // No size, at the screen's centre, where the boxes it owns are centred.
    HWND hwnd =
        CreateWindowExW(0, kClassName, caption, kStyle, GetSystemMetrics(SM_CXSCREEN) / 2,
                        GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    application.store(hwnd);
    hiddenByMinimise = false;
    return hwnd;
}

void SetApplicationMainWindow(HWND main)
{
    mainWindow.store(main);
}

void DestroyApplicationWindow()
{
    mainWindow.store(nullptr);
    if (HWND hwnd = application.exchange(nullptr))
        DestroyWindow(hwnd);
}

HWND ApplicationWindow()
{
    return application.load();
}

bool ApplicationIconic()
{
    HWND hwnd = application.load();
    return hwnd != nullptr && IsIconic(hwnd);
}

void ShowMainWindow(HWND main, UINT showCmd)
{
    HWND app = application.load();
    if (app == nullptr) {
        ShowWindow(main, static_cast<int>(showCmd));
        return;
    }
    if (showCmd == SW_HIDE) {
        hiddenByMinimise = false;
        ShowWindow(main, SW_HIDE);
        ShowWindow(app, SW_HIDE);
        return;
    }
    if (IsMinimise(showCmd)) {
        // Shown minimised: the task-bar button only, and the main window comes with the restore.
        if (!IsWindowVisible(main))
            hiddenByMinimise = true;
        HideMainWindow();
        ShowWindow(app, SW_SHOWMINNOACTIVE);
        return;
    }
    if (!IsWindowVisible(app))
        ShowWindow(app, SW_SHOWNA);
    else if (IsIconic(app))
        ShowWindow(app, SW_SHOWNOACTIVATE);
    hiddenByMinimise = false;
    ShowWindow(main, static_cast<int>(showCmd));
}

void MinimiseApplication()
{
    HWND app = application.load();
    if (app == nullptr || IsIconic(app))
        return;
    HideMainWindow();
    ShowWindow(app, SW_MINIMIZE);
}

void RestoreApplication()
{
    HWND app = application.load();
    if (app == nullptr)
        return;
    if (IsIconic(app))
        ShowWindow(app, SW_RESTORE);
    HWND main = mainWindow.load();
    if (hiddenByMinimise && main != nullptr) {
        hiddenByMinimise = false;
        ShowWindow(main, SW_SHOW);
    }
}

int MessageBoxUtf8(const std::string& text, const std::string& caption, unsigned type, bool owned)
{
    HWND owner = owned ? ApplicationWindow() : nullptr;
    // The box disables its owner only: the main window is kept from input meanwhile, and made
    // active again afterwards if it was.
    HWND main = owner != nullptr ? mainWindow.load() : nullptr;
    const bool disable = main != nullptr && IsWindowEnabled(main);
    HWND active = GetActiveWindow();
    if (disable)
        EnableWindow(main, FALSE);
    const int answer = MessageBoxW(owner, Utf8ToWide(text).c_str(), Utf8ToWide(caption).c_str(), type);
    if (disable)
        EnableWindow(main, TRUE);
    if (active != nullptr && IsWindow(active) && IsWindowVisible(active))
        SetActiveWindow(active);
    return answer;
}

}  // namespace win32
