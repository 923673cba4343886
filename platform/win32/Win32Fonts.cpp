/*
 * Turns a face name into a font handle and measures text in it. When the named face is missing,
 * the first installed fallback face is used in its place. Each name's resolution and each (face,
 * em, bold) font is made once and cached under one mutex, and the handles are kept for the
 * process's life. ResolveWide must run under that mutex, which FontFor and ResolveFace take.
 */
#include "platform/win32/Win32Fonts.h"

#include "platform/core/WideText.h"
#include "platform/win32/Win32Api.h"

#include <cwchar>
#include <map>
#include <mutex>
#include <tuple>

namespace win32 {
namespace {

// Faces every Windows 10 and 11 has, then IPA P Gothic, which Wine finds through fontconfig.
const wchar_t* const kFallbackFaces[] = {L"MS PGothic", L"Yu Gothic UI", L"Meiryo UI",
                                         L"IPAPGothic", L"Segoe UI",     L"Tahoma"};

struct FaceInfo {
    bool found = false;
    bool ownBold = false;
};

// Called once per matching font. Any weight at semibold or above marks the face as having a bold
// of its own. Returning 1 keeps the enumeration going, so every style of the family is seen.
int CALLBACK NoteFound(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM info)
{
    auto* face = reinterpret_cast<FaceInfo*>(info);
    face->found = true;
    face->ownBold = face->ownBold || font->lfWeight >= FW_SEMIBOLD;
    return 1;
}

FaceInfo Lookup(const std::wstring& face)
{
    FaceInfo info;
    // An empty name, or one with no room for the terminator in lfFaceName, is reported as not
    // found without asking GDI. For example, a 32-character name fails at LF_FACESIZE.
    if (face.empty() || face.size() >= LF_FACESIZE)
        return info;
    LOGFONTW query{};
    query.lfCharSet = DEFAULT_CHARSET;
    wcsncpy(query.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    HDC screen = GetDC(nullptr);
    EnumFontFamiliesExW(screen, &query, &NoteFound, reinterpret_cast<LPARAM>(&info), 0);
    ReleaseDC(nullptr, screen);
    return info;
}

struct Resolved {
    std::wstring face;
    // A stand-in face without a bold of its own is drawn at its normal weight: the system's
    // emboldening widens every glyph, and the heading would run past the window's edge.
    bool boldAllowed = true;
};

std::mutex fontMutex;
std::map<std::string, Resolved> resolvedFaces;
std::map<std::tuple<std::string, int, bool>, HFONT> fonts;

const Resolved& ResolveWide(const std::string& face)
{
    auto it = resolvedFaces.find(face);
    if (it != resolvedFaces.end())
        return it->second;
    // A face found under its own name keeps boldAllowed true whatever its weights; only a fallback
    // takes its ownBold. If no fallback is found either, the face is left empty. The answer is
    // cached whether found or not, so the lookups run once per name.
    Resolved resolved{Utf8ToWide(face), true};
    if (!Lookup(resolved.face).found) {
        resolved.face.clear();
        for (const wchar_t* candidate : kFallbackFaces)
            if (FaceInfo info = Lookup(candidate); info.found) {
                resolved = {candidate, info.ownBold};
                break;
            }
    }
    return resolvedFaces.emplace(face, resolved).first->second;
}

}  // namespace

HFONT FontFor(const std::string& face, int em, bool bold)
{
    std::lock_guard lock(fontMutex);
    auto key = std::make_tuple(face, em, bold);
    auto it = fonts.find(key);
    if (it != fonts.end())
        return it->second;
    const Resolved& resolved = ResolveWide(face);
    // A negative height asks for the em, as the layout's heights do.
    HFONT font = CreateFontW(-em, 0, 0, 0, bold && resolved.boldAllowed ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                             DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                             DEFAULT_PITCH | FF_DONTCARE, resolved.face.c_str());
    fonts.emplace(key, font);
    return font;
}

// The height given back is the em, not the measured height of the glyphs. The screen DC is only
// borrowed: its previous font is put back before the DC is released.
void MeasureText(const std::string& face, int em, bool bold, const std::string& utf8, int& width, int& height)
{
    const std::wstring text = Utf8ToWide(utf8);
    HDC screen = GetDC(nullptr);
    HGDIOBJ old = SelectObject(screen, FontFor(face, em, bold));
    SIZE size{};
    GetTextExtentPoint32W(screen, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    width = size.cx;
    height = em;
}

std::string ResolveFace(const std::string& face)
{
    std::lock_guard lock(fontMutex);
    return WideToUtf8(ResolveWide(face).face);
}

}  // namespace win32
