// Writes the game's icon as PNG files for the hicolor theme. Multiples of 32 are the program's
// own 32 x 32 picture (zimbrot-icon.inc) scaled by whole numbers, pixel for pixel; the smaller
// sizes cannot be scaled crisply, so they are drawn for their size with the same design, and any
// other size is the largest drawn size that divides it, scaled likewise (48 is 24 doubled).
// Usage: make_icons OUTDIR SIZE...   (writes OUTDIR/SIZE.png)
#include "platform/sdl/SdlIcon.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bitmap = std::vector<bool>;  // size * size, true for white, row by row

// The small sizes' design: a ball in the centre and four bars near the edges, on black, as in the
// 32 x 32 picture (a ball of radius 3.5, bars of 10 by 2 pixels, 3 pixels in).
struct Design {
    int size;
    int ballRadius2;  // squared radius in doubled coordinates, so that even sizes centre cleanly
    int barLength;
    int barThickness;
    int barInset;
};

constexpr Design kDesigns[] = {
    {16, 10, 6, 1, 2},
    {22, 10, 8, 2, 2},
    {24, 10, 8, 2, 2},
};

Bitmap Draw(const Design& d)
{
    Bitmap bits(static_cast<std::size_t>(d.size * d.size));
    const int first = (d.size - d.barLength) / 2;
    const int last = first + d.barLength - 1;
    auto inBar = [&](int v) {
        return (v >= d.barInset && v < d.barInset + d.barThickness) ||
               (v > d.size - 1 - d.barInset - d.barThickness && v <= d.size - 1 - d.barInset);
    };
    for (int y = 0; y < d.size; ++y)
        for (int x = 0; x < d.size; ++x) {
            int dx = 2 * x + 1 - d.size;
            int dy = 2 * y + 1 - d.size;
            bool ball = dx * dx + dy * dy <= d.ballRadius2;
            bool bar = (x >= first && x <= last && inBar(y)) || (y >= first && y <= last && inBar(x));
            bits[static_cast<std::size_t>(y * d.size + x)] = ball || bar;
        }
    return bits;
}

Bitmap ProgramPicture()
{
    SDL_Surface* icon = MakeZimbrotIcon();
    if (icon == nullptr || icon->w != 32 || icon->h != 32) {
        std::fprintf(stderr, "make_icons: the program's icon is not 32 x 32\n");
        std::exit(1);
    }
    Bitmap bits(32 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            Uint32 pixel = static_cast<const Uint32*>(icon->pixels)[y * icon->pitch / 4 + x];
            Uint8 r, g, b;
            SDL_GetRGB(pixel, icon->format, &r, &g, &b);
            bits[static_cast<std::size_t>(y * 32 + x)] = r > 127;
        }
    SDL_FreeSurface(icon);
    return bits;
}

Bitmap Scale(const Bitmap& bits, int size, int factor)
{
    Bitmap out(static_cast<std::size_t>(size * factor * size * factor));
    for (int y = 0; y < size * factor; ++y)
        for (int x = 0; x < size * factor; ++x)
            out[static_cast<std::size_t>(y * size * factor + x)] =
                bits[static_cast<std::size_t>((y / factor) * size + x / factor)];
    return out;
}

std::uint32_t Crc(const std::string& data)
{
    static std::uint32_t table[256];
    if (table[1] == 0)
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char ch : data)
        c = table[(c ^ ch) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void Put32(std::string& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((v >> shift) & 0xFF);
}

void Chunk(std::string& png, const char* type, const std::string& data)
{
    Put32(png, static_cast<std::uint32_t>(data.size()));
    std::string body = std::string(type) + data;
    png += body;
    Put32(png, Crc(body));
}

// A 1-bit greyscale PNG; the image data goes in stored (uncompressed) deflate blocks, which keeps
// this free of a compression library and is small enough at one bit a pixel.
std::string Png(const Bitmap& bits, int size)
{
    std::string raw;
    const int rowBytes = (size + 7) / 8;
    for (int y = 0; y < size; ++y) {
        raw += '\0';  // no filter
        for (int b = 0; b < rowBytes; ++b) {
            unsigned char byte = 0;
            for (int i = 0; i < 8 && b * 8 + i < size; ++i)
                if (bits[static_cast<std::size_t>(y * size + b * 8 + i)])
                    byte |= static_cast<unsigned char>(0x80 >> i);
            raw += static_cast<char>(byte);
        }
    }
    std::string z = "\x78\x01";
    for (std::size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        z += static_cast<char>(at + n >= raw.size() ? 1 : 0);
        z += static_cast<char>(n & 0xFF);
        z += static_cast<char>(n >> 8);
        z += static_cast<char>(~n & 0xFF);
        z += static_cast<char>((~n >> 8) & 0xFF);
        z += raw.substr(at, n);
    }
    std::uint32_t a = 1, b = 0;
    for (unsigned char ch : raw) {
        a = (a + ch) % 65521;
        b = (b + a) % 65521;
    }
    Put32(z, (b << 16) | a);

    std::string header;
    Put32(header, static_cast<std::uint32_t>(size));
    Put32(header, static_cast<std::uint32_t>(size));
    header += std::string("\x01\x00\x00\x00\x00", 5);  // depth 1, greyscale, deflate, no filter, no interlace
    std::string png = "\x89PNG\r\n\x1a\n";
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", "");
    return png;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_icons OUTDIR SIZE...\n");
        return 2;
    }
    const Bitmap picture = ProgramPicture();
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        Bitmap bits;
        if (size >= 32 && size % 32 == 0) {
            bits = Scale(picture, 32, size / 32);
        } else {
            for (const Design& d : kDesigns)
                if (size > 0 && size % d.size == 0)
                    bits = Scale(Draw(d), d.size, size / d.size);
        }
        if (bits.empty()) {
            std::fprintf(stderr, "make_icons: no design for %d pixels\n", size);
            return 1;
        }
        std::ofstream out(std::string(argv[1]) + "/" + argv[i] + ".png", std::ios::binary | std::ios::trunc);
        out << Png(bits, size);
        if (!out.flush()) {
            std::fprintf(stderr, "make_icons: cannot write %s/%s.png\n", argv[1], argv[i]);
            return 1;
        }
    }
    return 0;
}
