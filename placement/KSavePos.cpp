#include "placement/KSavePos.h"

#include "placement/PlacementValue.h"
#include "platform/controls/Application.h"
#include "platform/controls/Form.h"
#include "platform/services/Files.h"
#include "platform/services/Profile.h"
#include "platform/window/WindowSystem.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

constexpr const char* kSection = "Bounds";

std::vector<RECT> DisplayAreas()
{
    return HasWindowSystem() ? CurrentWindowSystem().WorkAreas() : std::vector<RECT>{};
}

std::string ExeName()
{
    if (Application != nullptr)
        return Application->ExeName();
    return ExecutablePath();
}

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return home;
    const passwd* user = ::getpwuid(::getuid());
    return user != nullptr && user->pw_dir != nullptr && user->pw_dir[0] == '/' ? user->pw_dir : "";
}

std::string FolderOf(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes `folder` and any missing parents, private to the user as XDG asks. Errors are left to
// the write that follows, which reports the file's path.
void MakeFolders(const std::string& folder)
{
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return;
        if (slash == std::string::npos)
            return;
    }
}

}  // namespace

TKSaveFormPos::TKSaveFormPos(TComponent* owner) : TKCustomSubWnd(owner) {}

void TKSaveFormPos::Loaded()
{
    SetHookedForm(&ComponentAs<TForm>(Owner()));
    if (!IsDesigning() && saveBounds_)
        LoadPos();
    TKCustomSubWnd::Loaded();
}

void TKSaveFormPos::WndProc(TMessage& message)
{
    if (message.Msg == WM_DESTROY && saveBounds_)
        SavePos();
    TKCustomSubWnd::WndProc(message);
}

void TKSaveFormPos::SavePos()
{
    TForm& form = ComponentAs<TForm>(Owner());
    WINDOWPLACEMENT placement;
    placement.length = sizeof(WINDOWPLACEMENT);
    // Nothing read, nothing written: zeros would put the window nowhere next time.
    if (!GetWindowPlacement(form.Handle(), &placement))
        return;
    int state = wsNormal;
    if (placement.showCmd == SW_SHOWMAXIMIZED)
        state = wsMaximized;
    // A minimised application is its own window minimised, not the main form's.
    HWND iconic = Application != nullptr && Application->MainForm() == &form ? Application->Handle() : form.Handle();
    if (IsIconic(iconic))
        state = wsMinimized;
    WriteText(FormatPlacementValue(state, placement));
}

void TKSaveFormPos::LoadPos()
{
    auto items = ParsePlacementValue(ReadText());
    if (!items)
        return;
    TForm& form = ComponentAs<TForm>(Owner());
    WINDOWPLACEMENT placement;
    placement.length = sizeof(WINDOWPLACEMENT);
    if (!GetWindowPlacement(form.Handle(), &placement))
        return;
    const RECT designed = placement.rcNormalPosition;
    placement.flags = WPF_SETMINPOSITION;

    // A state the window cannot hold (a hand-edited file) counts as no state at all.
    const auto& item = *items;
    TWindowState state = form.WindowState();
    if (item[0] && *item[0] >= wsNormal && *item[0] <= wsMaximized)
        state = static_cast<TWindowState>(*item[0]);
    if (!(state == wsMinimized && !resumeIconic_))
        form.SetWindowState(state);
    if (IsLoading())
        placement.showCmd = SW_HIDE;

    std::int32_t* fields[8] = {&placement.ptMinPosition.x,        &placement.ptMinPosition.y,
                               &placement.ptMaxPosition.x,        &placement.ptMaxPosition.y,
                               &placement.rcNormalPosition.left,  &placement.rcNormalPosition.top,
                               &placement.rcNormalPosition.right, &placement.rcNormalPosition.bottom};
    for (int i = 0; i < 8; ++i)
        if (item[i + 1])
            *fields[i] = *item[i + 1];

    // A place on no display (one since removed, a hand-edited file) would leave the window
    // out of reach: it opens where it was designed to instead.
    placement.rcNormalPosition = KeepOnDisplay(placement.rcNormalPosition, designed, DisplayAreas());
    SetWindowPlacement(form.Handle(), &placement);
}

std::string PlacementFileFor(const std::string& exeName)
{
    std::size_t dot = exeName.rfind('.');
    std::size_t slash = exeName.rfind('/');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        return exeName.substr(0, dot) + ".ini";
    return exeName + ".ini";
}

std::string UserPlacementFile()
{
    // A relative XDG path is to be ignored, as if it were not set.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string folder;
    if (config != nullptr && config[0] == '/')
        folder = config;
    else if (std::string home = HomeFolder(); !home.empty())
        folder = home + "/.config";
    else
        return {};
    return folder + "/zimbrot/zimbrot.ini";
}

std::string ChoosePlacementFile(const std::string& exeName)
{
    std::string beside = PlacementFileFor(exeName);
    // The profile write puts a new file beside the old one, so the folder is what must be writable.
    if (::access(FolderOf(beside).c_str(), W_OK) == 0)
        return beside;
    std::string user = UserPlacementFile();
    return user.empty() ? beside : user;
}

std::string TKSavePosIni::FileName() const
{
    return ChoosePlacementFile(ExeName());
}

std::string TKSavePosIni::Key() const
{
    return ComponentAs<TForm>(Owner()).Name() + ".Bounds";
}

void TKSavePosIni::WriteText(const std::string& text)
{
    std::string path = FileName();
    if (path == UserPlacementFile())
        MakeFolders(FolderOf(path));
    if (!WritePrivateProfileString(kSection, Key(), text, path))
        throw Exception(path + " に書き込めません");
}

std::string TKSavePosIni::ReadText()
{
    return GetPrivateProfileString(kSection, Key(), "", FileName());
}
