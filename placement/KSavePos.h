#pragma once

#include "placement/KSubWnd.h"

#include <string>

// Remembers where its form's window was and in which state: the placement is read when the
// window is destroyed and put back when the form's layout has been read. Where the text is kept
// is up to a descendant.
class TKSaveFormPos : public TKCustomSubWnd {
public:
    explicit TKSaveFormPos(TComponent* owner);

    // When false, the placement is neither restored nor saved (the hook stays).
    bool SaveBounds() const { return saveBounds_; }
    void SetSaveBounds(bool value) { saveBounds_ = value; }
    // When false, a saved minimised state is not restored.
    bool ResumeIconic() const { return resumeIconic_; }
    void SetResumeIconic(bool value) { resumeIconic_ = value; }

    void Loaded() override;

protected:
    void WndProc(TMessage& message) override;
    virtual void WriteText(const std::string& text) = 0;
    virtual std::string ReadText() = 0;
    virtual void SavePos();
    virtual void LoadPos();

private:
    bool saveBounds_ = true;
    bool resumeIconic_ = false;
};

// Keeps the placement in the INI file beside the executable, or in the user's own folder when the
// executable's folder cannot be written or the build says so: section "Bounds", key
// "<form>.Bounds".
class TKSavePosIni : public TKSaveFormPos {
public:
    using TKSaveFormPos::TKSaveFormPos;

    // The placement file (ChoosePlacementFile for this executable and this build). Built afresh
    // at every use.
    virtual std::string FileName() const;

protected:
    void WriteText(const std::string& text) override;
    std::string ReadText() override;

private:
    std::string Key() const;
};

// The executable's path with its extension replaced by ".ini"; a name without one gains ".ini".
std::string PlacementFileFor(const std::string& exeName);

// The per-user placement file: $XDG_CONFIG_HOME/zimbrot/zimbrot.ini, or
// ~/.config/zimbrot/zimbrot.ini; empty when no home folder is known.
std::string UserPlacementFile();

// Where a build keeps the placement file. An installed program never writes beside itself (its
// folder belongs to the package, and root could write there); a copy unpacked into a folder of
// one's own keeps the file with it while it can.
enum class TPlacementHome {
    BesideWhenWritable,  // beside the program while its folder can be written, else the user's file
    UserFolder,          // always the user's file
};

// The choice this program was built with (CMake option ZIMBROT_PLACEMENT_IN_CONFIG).
TPlacementHome BuiltPlacementHome();

// Where the program at `exeName` keeps its placement. Beside itself (a build tree, a portable
// copy) only when `home` allows it and that folder can be written: an installed program cannot
// write its system folder and would fail at every exit. Empty when the user's file is needed but
// no home folder is known.
std::string ChoosePlacementFile(const std::string& exeName, TPlacementHome home);
