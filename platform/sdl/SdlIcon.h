#pragma once

struct SDL_Surface;

// The game's own 32 x 32 icon in black and white: a miniature field with a small ball in the
// centre and four short bars near the edges, given at `scale` times its size (each pixel a
// block). The caller frees it.
SDL_Surface* MakeZimbrotIcon(int scale = 1);
