/*
 * Paints a draw list with an SDL software renderer at a whole-number scale and shows only what
 * changed. Update calls DrawChanges, which picks the changed areas (or the whole window) and calls
 * Draw for each. Draw clears the area to black and replays fill and text commands under
 * per-command clips, taking text textures from TextFor. TextFor keeps rendered captions in a map
 * keyed by font, color and text, and destroys every texture when the map fills or the painter goes
 * away. Update then hands the changed device rectangles to an X11 put, falling back to SDL's own
 * surface update.
 */
#include "platform/sdl/SdlRender.h"

#include "platform/sdl/SdlFonts.h"
#include "platform/sdl/SdlX11.h"
#include "platform/window/ChangedAreas.h"

#include <SDL.h>
#include <SDL_ttf.h>

namespace {
// Counts change at every hit; a bounded cache keeps a long game from growing it without end.
constexpr std::size_t kMaxTexts = 256;

// Multiplies position and size by scale: {left 2, top 3, right 10, bottom 7} at scale 2 gives x 4,
// y 6, w 16, h 8.
SDL_Rect Scaled(const RECT& r, int scale)
{
    return {r.left * scale, r.top * scale, (r.right - r.left) * scale, (r.bottom - r.top) * scale};
}

}  // namespace

SdlPainter::SdlPainter(SDL_Renderer* renderer, SdlFonts& fonts) : renderer_(renderer), fonts_(fonts) {}

SdlPainter::~SdlPainter()
{
    for (auto& [key, text] : texts_)
        if (text.texture != nullptr)
            SDL_DestroyTexture(text.texture);
}

const SdlPainter::Text& SdlPainter::TextFor(const DrawCommand& command, int scale)
{
    // The font engine renders the text at the scaled em: real glyphs, not enlarged ones.
    TFont f = command.font;
    f.Height = -f.EmPixels() * scale;
    // The key joins font name, em, weight, color and text with a control character between fields,
    // so adjacent fields cannot run together into another key.
    std::string key = f.Name + '\x1f' + std::to_string(f.EmPixels()) + (f.Bold ? "b" : "r") + '\x1f' +
                      std::to_string(command.color) + '\x1f' + command.text;
    if (auto it = texts_.find(key); it != texts_.end())
        return it->second;
    // When full, the whole cache is dropped rather than one entry, so a returned reference stays
    // valid only until the next call; Draw uses each one at once.
    if (texts_.size() >= kMaxTexts) {
        for (auto& [k, t] : texts_)
            if (t.texture != nullptr)
                SDL_DestroyTexture(t.texture);
        texts_.clear();
    }
    Text text;
    std::lock_guard lock(fonts_.Mutex());
    if (const SdlFonts::Face* face = fonts_.Get(f, command.text)) {
        // Color is 0xRRGGBB: 0x336699 gives red 0x33, green 0x66, blue 0x99, each cast keeping the
        // low byte of its shift.
        SDL_Color color{static_cast<Uint8>(command.color >> 16), static_cast<Uint8>(command.color >> 8),
                        static_cast<Uint8>(command.color), 255};
        if (SDL_Surface* surface = TTF_RenderUTF8_Blended(face->font, command.text.c_str(), color)) {
            text.texture = SDL_CreateTextureFromSurface(renderer_, surface);
            text.width = surface->w;
            text.height = surface->h;
            // Places the glyphs' baseline face->baseline pixels below the box's top: with baseline
            // 14 and ascent 12 the texture starts 2 pixels down.
            text.offsetY = face->baseline - TTF_FontAscent(face->font);
            SDL_FreeSurface(surface);
        }
    }
    // A failed render is stored too, with a null texture, so it is not retried until the cache is
    // cleared; Draw skips it.
    return texts_.emplace(std::move(key), text).first->second;
}

void SdlPainter::Draw(const DrawList& list, const RECT& area, int scale)
{
    SDL_Rect whole = Scaled(area, scale);
    SDL_RenderSetClipRect(renderer_, &whole);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    // The whole area is painted black first, since the commands need not cover it.
    SDL_RenderFillRect(renderer_, &whole);
    for (const DrawCommand& c : list) {
        // Each command draws only inside its own clip within the area; an empty intersection skips
        // it.
        RECT visible = IntersectRect(c.clip, area);
        if (IsRectEmpty(visible))
            continue;
        SDL_Rect clip = Scaled(visible, scale);
        SDL_RenderSetClipRect(renderer_, &clip);
        if (c.kind == DrawCommand::Kind::FillRect) {
            SDL_Rect r = Scaled(c.rect, scale);
            SDL_SetRenderDrawColor(renderer_, static_cast<Uint8>(c.color >> 16), static_cast<Uint8>(c.color >> 8),
                                   static_cast<Uint8>(c.color), 255);
            SDL_RenderFillRect(renderer_, &r);
        } else {
            const Text& text = TextFor(c, scale);
            if (text.texture == nullptr)
                continue;
            // Text keeps its rendered size, not the box's, so only the clip limits it.
            SDL_Rect r{c.rect.left * scale, c.rect.top * scale + text.offsetY, text.width, text.height};
            SDL_RenderCopy(renderer_, text.texture, nullptr, &r);
        }
    }
    // Clearing the clip keeps it from limiting later drawing on this renderer.
    SDL_RenderSetClipRect(renderer_, nullptr);
}

std::vector<RECT> SdlPainter::DrawChanges(const DrawList* shown, const DrawList& list, int width, int height, int scale)
{
    RECT bounds{0, 0, width, height};
    std::vector<RECT> areas = shown != nullptr ? ChangedAreas(*shown, list, bounds) : std::vector<RECT>{bounds};
    for (RECT& area : areas) {
        Draw(list, area, scale);
        // Draw takes list coordinates, so each area is converted to device pixels only after it is
        // drawn.
        area = {area.left * scale, area.top * scale, area.right * scale, area.bottom * scale};
    }
    // Makes the renderer finish its queued drawing into the surface before any of it is shown.
    SDL_RenderFlush(renderer_);
    return areas;
}

long SdlPainter::Update(SDL_Window* window, const DrawList* shown, const DrawList& list, int width, int height,
                        int scale)
{
    std::vector<SDL_Rect> rects;
    long pixels = 0;
    for (const RECT& r : DrawChanges(shown, list, width, height, scale)) {
        rects.push_back({r.left, r.top, r.right - r.left, r.bottom - r.top});
        pixels += static_cast<long>(rects.back().w) * rects.back().h;
    }
    // The software renderer draws straight into the window's surface: showing just the changed
    // boxes of it is what its present would do for the whole window.
    if (rects.empty())
        return pixels;
    // The X11 put is looked up once; a null result is kept, and every later update then goes
    // through SDL.
    if (!putAsked_) {
        putAsked_ = true;
        put_ = X11SurfacePut::For(window);
    }
    if (put_ == nullptr || !put_->Put(SDL_GetWindowSurface(window), rects.data(), static_cast<int>(rects.size())))
        SDL_UpdateWindowSurfaceRects(window, rects.data(), static_cast<int>(rects.size()));
    return pixels;
}
