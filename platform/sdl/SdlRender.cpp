#include "platform/sdl/SdlRender.h"

#include "platform/sdl/SdlFonts.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdint>

namespace {
// Counts change at every hit; a bounded cache keeps a long game from growing it without end.
constexpr std::size_t kMaxTexts = 256;

// Where a command can change pixels: a fill inside its box, a text anywhere in its clip.
RECT Reach(const DrawCommand& c)
{
    return c.kind == DrawCommand::Kind::FillRect ? IntersectRect(c.rect, c.clip) : c.clip;
}

RECT Union(const RECT& a, const RECT& b)
{
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

bool MeetOrTouch(const RECT& a, const RECT& b)
{
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

void Add(std::vector<RECT>& areas, RECT r, const RECT& bounds)
{
    r = IntersectRect(r, bounds);
    if (IsRectEmpty(r))
        return;
    // Boxes that meet become one, until none meets another: a ball step gives one box, a
    // pointer move one per paddle.
    for (bool merged = true; merged;) {
        merged = false;
        for (auto it = areas.begin(); it != areas.end(); ++it)
            if (MeetOrTouch(*it, r)) {
                r = Union(*it, r);
                areas.erase(it);
                merged = true;
                break;
            }
    }
    areas.push_back(r);
}

SDL_Rect Scaled(const RECT& r, int scale)
{
    return {r.left * scale, r.top * scale, (r.right - r.left) * scale, (r.bottom - r.top) * scale};
}

}  // namespace

std::vector<RECT> ChangedAreas(const DrawList& before, const DrawList& after, const RECT& bounds)
{
    std::vector<RECT> areas;
    if (before.size() == after.size()) {
        for (std::size_t i = 0; i < before.size(); ++i)
            if (!(before[i] == after[i])) {
                Add(areas, Reach(before[i]), bounds);
                Add(areas, Reach(after[i]), bounds);
            }
        return areas;
    }
    // A shown or hidden element: the commands outside the longest common subsequence changed; a
    // pixel that none of them reaches is painted by the same commands in the same order.
    const std::size_t n = before.size(), m = after.size();
    if (n * m > 65536)
        return {bounds};
    std::vector<std::vector<std::uint16_t>> common(n + 1, std::vector<std::uint16_t>(m + 1, 0));
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t j = m; j-- > 0;)
            common[i][j] =
                before[i] == after[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
    std::size_t i = 0, j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && before[i] == after[j]) {
            ++i;
            ++j;
        } else if (j == m || (i < n && common[i + 1][j] >= common[i][j + 1])) {
            Add(areas, Reach(before[i++]), bounds);
        } else {
            Add(areas, Reach(after[j++]), bounds);
        }
    }
    return areas;
}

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
    std::string key = f.Name + '\x1f' + std::to_string(f.EmPixels()) + (f.Bold ? "b" : "r") + '\x1f' +
                      std::to_string(command.color) + '\x1f' + command.text;
    if (auto it = texts_.find(key); it != texts_.end())
        return it->second;
    if (texts_.size() >= kMaxTexts) {
        for (auto& [k, t] : texts_)
            if (t.texture != nullptr)
                SDL_DestroyTexture(t.texture);
        texts_.clear();
    }
    Text text;
    std::lock_guard lock(fonts_.Mutex());
    if (const SdlFonts::Face* face = fonts_.Get(f, command.text)) {
        SDL_Color color{static_cast<Uint8>(command.color >> 16), static_cast<Uint8>(command.color >> 8),
                        static_cast<Uint8>(command.color), 255};
        if (SDL_Surface* surface = TTF_RenderUTF8_Blended(face->font, command.text.c_str(), color)) {
            text.texture = SDL_CreateTextureFromSurface(renderer_, surface);
            text.width = surface->w;
            text.height = surface->h;
            text.offsetY = face->baseline - TTF_FontAscent(face->font);
            SDL_FreeSurface(surface);
        }
    }
    return texts_.emplace(std::move(key), text).first->second;
}

void SdlPainter::Draw(const DrawList& list, const RECT& area, int scale)
{
    SDL_Rect whole = Scaled(area, scale);
    SDL_RenderSetClipRect(renderer_, &whole);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderFillRect(renderer_, &whole);
    for (const DrawCommand& c : list) {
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
            SDL_Rect r{c.rect.left * scale, c.rect.top * scale + text.offsetY, text.width, text.height};
            SDL_RenderCopy(renderer_, text.texture, nullptr, &r);
        }
    }
    SDL_RenderSetClipRect(renderer_, nullptr);
}

std::vector<RECT> SdlPainter::DrawChanges(const DrawList* shown, const DrawList& list, int width, int height, int scale)
{
    RECT bounds{0, 0, width, height};
    std::vector<RECT> areas = shown != nullptr ? ChangedAreas(*shown, list, bounds) : std::vector<RECT>{bounds};
    for (RECT& area : areas) {
        Draw(list, area, scale);
        area = {area.left * scale, area.top * scale, area.right * scale, area.bottom * scale};
    }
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
    if (!rects.empty())
        SDL_UpdateWindowSurfaceRects(window, rects.data(), static_cast<int>(rects.size()));
    return pixels;
}
