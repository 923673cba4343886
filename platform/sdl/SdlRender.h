#pragma once

#include "platform/window/Graphics.h"

#include <list>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Window;
class SdlFonts;
class X11SurfacePut;

// Draws a window's command list with one software renderer on the window's surface, at a whole
// number of device pixels per list pixel: fills are enlarged exactly, texts are rendered at the
// scaled em. Rendered texts are kept, so that a caption that does not change costs one copy.
class SdlPainter {
public:
    SdlPainter(SDL_Renderer* renderer, SdlFonts& fonts);
    ~SdlPainter();
    SdlPainter(const SdlPainter&) = delete;
    SdlPainter& operator=(const SdlPainter&) = delete;

    // Draws the list inside `area` (list coordinates) only, over black.
    void Draw(const DrawList& list, const RECT& area, int scale);
    // Draws `list` where it differs from `shown` (everywhere when `shown` is null); gives the
    // boxes drawn, in device pixels.
    std::vector<RECT> DrawChanges(const DrawList* shown, const DrawList& list, int width, int height, int scale);
    // The same, then puts just those boxes of the window's surface on the screen. Gives how many
    // device pixels went to the screen.
    long Update(SDL_Window* window, const DrawList* shown, const DrawList& list, int width, int height, int scale);

private:
    struct Text {
        SDL_Texture* texture = nullptr;
        int width = 0;
        int height = 0;
        int offsetY = 0;  // from the top of the box to the top of the texture
    };
    const Text& TextFor(const DrawCommand& command, int scale);

    SDL_Renderer* renderer_;
    SdlFonts& fonts_;
    std::unique_ptr<X11SurfacePut> put_;
    bool putAsked_ = false;
    std::unordered_map<std::string, Text> texts_;
};
