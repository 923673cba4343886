/*
 * Builds the window icon as a 32-bit RGBA surface from 32 rows of characters, where '#' gives
 * white and any other character black, each source pixel filled in as a scale by scale block.
 */
#include "platform/sdl/SdlIcon.h"

#include <SDL.h>

namespace {

constexpr int kSize = 32;
constexpr const char* kRows[kSize] = {
#include "data/icons/zimbrot-icon.inc"
};

}  // namespace

SDL_Surface* MakeZimbrotIcon(int scale)
{
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, kSize * scale, kSize * scale, 32, SDL_PIXELFORMAT_RGBA32);
    if (icon == nullptr)
        return nullptr;
    auto* pixels = static_cast<Uint32*>(icon->pixels);
    // The pitch is in bytes and may include padding, so dividing by four gives Uint32 words per
    // row.
    const int pitch = icon->pitch / 4;
    const Uint32 black = SDL_MapRGBA(icon->format, 0, 0, 0, 255);
    const Uint32 white = SDL_MapRGBA(icon->format, 255, 255, 255, 255);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const Uint32 colour = kRows[y][x] == '#' ? white : black;
            // Each pixel of the 32 x 32 picture as a block, as the window's own pixels are.
            for (int by = 0; by < scale; ++by)
                for (int bx = 0; bx < scale; ++bx)
                    pixels[(y * scale + by) * pitch + x * scale + bx] = colour;
        }
    return icon;
}
