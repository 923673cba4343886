#pragma once

#include "platform/core/CheckedMutex.h"
#include "platform/window/Graphics.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

typedef struct _TTF_Font TTF_Font;
typedef struct _FcCharSet FcCharSet;

// The faces the layout asks for, found through fontconfig with our own alias rules (loaded into
// the process's configuration, no system file touched), opened with SDL_ttf at an em of N pixels.
// A face without Japanese glyphs is chosen only when no Japanese face is installed: then each text
// is drawn in the installed face that has most of its glyphs, and stderr says once which package
// brings the face that is missing.
class SdlFonts {
public:
    struct Face {
        TTF_Font* font = nullptr;
        std::string file;
        std::string family;
        int em = 0;
        int baseline = 0;  // from the top of a box one em tall
        bool syntheticBold = false;
    };

    SdlFonts();
    ~SdlFonts();
    SdlFonts(const SdlFonts&) = delete;
    SdlFonts& operator=(const SdlFonts&) = delete;

    // Labels are measured under the UI lock, possibly in a tick, while the window thread draws
    // text without it: both go through this lock, since the faces are not thread-safe.
    CheckedMutex& Mutex() { return mutex_; }
    // The face to draw `text` in. Null only when no usable face is installed at all. Call with
    // Mutex() held.
    const Face* Get(const TFont& font, const std::string& text = {});
    TSize Measure(const TFont& font, const std::string& text);
    // Whether the face the font asks for (one with Japanese glyphs) is installed.
    bool HasRequestedFace(const TFont& font);

    // The Debian package that brings the face a requested name is sent to.
    static const char* PackageFor(const std::string& name);

    // Which file fontconfig gives for a face name, weight and boldness (for diagnostics and tests).
    static std::string Resolve(const std::string& name, bool bold, std::string* family = nullptr,
                               bool* syntheticBold = nullptr);

private:
    struct Candidate {
        std::string file;
        std::string family;
        FcCharSet* charset = nullptr;
        int weight = 0;
    };
    // The installed faces in the order fontconfig ranks them for a request, whatever they cover.
    const std::vector<Candidate>& Candidates(const TFont& font);
    const Face* Open(std::map<std::tuple<std::string, int, bool>, Face>& cache,
                     const std::tuple<std::string, int, bool>& key, Face face);

    CheckedMutex mutex_;
    std::map<std::tuple<std::string, int, bool>, Face> faces_;
    // Keyed by file, em and boldness.
    std::map<std::tuple<std::string, int, bool>, Face> fallbackFaces_;
    std::map<std::pair<std::string, bool>, std::vector<Candidate>> candidates_;
};
