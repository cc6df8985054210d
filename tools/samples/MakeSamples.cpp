// Writes the sample resources of samples/: a palette, views and pictures drawn here in code.
// Usage: pixmoor-make-samples FOLDER

#include "importing/Encoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <numbers>

namespace {

using enc::TBytes;
using enc::TCellSpec;
using enc::TColour;

constexpr std::uint8_t kBackground = 0; // the transparent colour of every sample cell

// 16 ramps of 16 shades: ramp 0 greys, ramps 1..15 hues around the colour wheel.
std::vector<TColour> SamplePalette() {
    std::vector<TColour> colours;
    for (int i = 0; i < 256; ++i) {
        const int ramp = i / 16;
        const double v = (i % 16 + 1) / 16.0;
        double r = v, g = v, b = v;
        if (ramp > 0) {
            const double h = (ramp - 1) * 24.0 / 60.0;
            const double c = v * 0.75;
            const double x = c * (1 - std::fabs(std::fmod(h, 2.0) - 1));
            const double m = v - c;
            const int sector = static_cast<int>(h) % 6;
            const double rgb[6][3] = {{c, x, 0}, {x, c, 0}, {0, c, x},
                                      {0, x, c}, {x, 0, c}, {c, 0, x}};
            r = rgb[sector][0] + m;
            g = rgb[sector][1] + m;
            b = rgb[sector][2] + m;
        }
        colours.push_back({static_cast<std::uint8_t>(r * 255), static_cast<std::uint8_t>(g * 255),
                           static_cast<std::uint8_t>(b * 255), 0});
    }
    colours[0] = {24, 28, 40, 0};
    return colours;
}

std::uint8_t Shade(int ramp, double light) {
    const int s = std::clamp(static_cast<int>(light * 15), 1, 15);
    return static_cast<std::uint8_t>(ramp * 16 + s);
}

TCellSpec Draw(int width, int height, std::uint8_t compression, bool rowTable,
               const std::function<std::uint8_t(int, int)>& pixel) {
    TCellSpec cell;
    cell.Width = static_cast<std::uint16_t>(width);
    cell.Height = static_cast<std::uint16_t>(height);
    cell.Compression = compression;
    cell.RowTable = rowTable;
    cell.Transparent = kBackground;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            cell.Pixels.push_back(pixel(x, y));
    return cell;
}

// A shaded ball that squashes as it lands.
TCellSpec Ball(int frame, int ramp, std::uint8_t compression, bool rowTable) {
    const double squash = 1.0 - 0.25 * std::sin(frame * std::numbers::pi / 4);
    const int w = 40, h = static_cast<int>(40 * squash);
    TCellSpec c = Draw(w, h, compression, rowTable, [&](int x, int y) -> std::uint8_t {
        const double dx = (x - w / 2.0 + 0.5) / (w / 2.0), dy = (y - h / 2.0 + 0.5) / (h / 2.0);
        const double d = dx * dx + dy * dy;
        if (d > 1) return kBackground;
        const double light = 1.0 - 0.6 * std::hypot(dx + 0.4, dy + 0.4) / 1.6;
        return Shade(ramp, light);
    });
    c.YShift = static_cast<std::uint16_t>(-(frame % 4) * 3);
    return c;
}

// A little walker: round head, body, two legs swinging with the frame.
TCellSpec Walker(int frame, std::uint8_t compression, bool rowTable) {
    const int w = 24, h = 48;
    const double swing = std::sin(frame * std::numbers::pi / 2) * 6;
    TCellSpec c = Draw(w, h, compression, rowTable, [&](int x, int y) -> std::uint8_t {
        const double hx = x - 12 + 0.5, hy = y - 8 + 0.5;
        if (hx * hx + hy * hy < 36) return Shade(2, 0.9 - hy / 20); // head
        if (y >= 15 && y < 32 && x >= 6 && x < 18) return Shade(10, 0.8 - (y - 15) / 40.0);
        if (y >= 32) {
            const double t = (y - 32) / 16.0;
            const double left = 9 - swing * t, right = 15 + swing * t;
            if (std::fabs(x + 0.5 - left) < 2 || std::fabs(x + 0.5 - right) < 2)
                return Shade(7, 0.5);
        }
        return kBackground;
    });
    c.XShift = static_cast<std::uint16_t>(frame % 2 ? 1 : -1);
    return c;
}

// A gem: a diamond with facets.
TCellSpec Gem(int size, int ramp, std::uint8_t compression) {
    return Draw(size, size, compression, false, [&](int x, int y) -> std::uint8_t {
        const int cx = std::abs(2 * x + 1 - size), cy = std::abs(2 * y + 1 - size);
        if (cx + cy > size) return kBackground;
        const bool upper = 2 * y < size, left = 2 * x < size;
        return Shade(ramp, upper ? (left ? 0.95 : 0.75) : (left ? 0.55 : 0.35));
    });
}

// A waving flag of three stripes.
TCellSpec Flag(int frame) {
    const int w = 64, h = 40;
    return Draw(w, h, 0x0A, true, [&](int x, int y) -> std::uint8_t {
        const int wave = static_cast<int>(3 * std::sin((x + frame * 8) * 0.15));
        if (x < 3) return Shade(0, 0.6); // pole
        const int fy = y - 4 - wave;
        if (fy < 0 || fy >= 30) return kBackground;
        const int stripe = fy / 10;
        return Shade(stripe == 0 ? 1 : stripe == 1 ? 0 : 9, 0.7 + 0.2 * std::sin(x * 0.15));
    });
}

// A picture cell: a tiled checker with a border.
TCellSpec Tiles(int width, int height, int ramp) {
    return Draw(width, height, 0, false, [&](int x, int y) -> std::uint8_t {
        if (x == 0 || y == 0 || x == width - 1 || y == height - 1) return Shade(0, 0.9);
        return Shade((x / 8 + y / 8) % 2 ? ramp : ramp + 1, 0.4 + 0.5 * y / height);
    });
}

enc::TPaletteBlock FullPalette() {
    return enc::PaletteBlock(0, SamplePalette());
}

void Write(const std::filesystem::path& dir, const std::string& name, const TBytes& bytes) {
    enc::WriteFile((dir / name).string(), bytes);
    std::printf("%s\n", (dir / name).c_str());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pixmoor-make-samples FOLDER\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir / "standalone");

    Write(dir, "sample.pal", enc::EncodePalFile(0, SamplePalette(), false));
    // A warm replacement for the ball colours only, to try "Load Palette" on a shown view.
    std::vector<TColour> warm;
    for (int i = 0; i < 16; ++i)
        warm.push_back({static_cast<std::uint8_t>(255 - i * 4),
                        static_cast<std::uint8_t>(60 + i * 12), static_cast<std::uint8_t>(i * 6),
                        0});
    Write(dir, "warm.pal", enc::EncodePalFile(64, warm, true));

    enc::TViewSpec balls;
    balls.MaxWidth = 40;
    balls.MaxHeight = 40;
    balls.Palette = FullPalette();
    for (int ramp : {5, 11}) {
        enc::TLoopSpec loop{0, 0, {}};
        for (int f = 0; f < 8; ++f)
            loop.Cells.push_back(Ball(f, ramp, 0x0A, ramp == 5));
        balls.Loops.push_back(loop);
    }
    balls.Loops.push_back({0, 1, {Ball(0, 3, 0, false)}}); // raw
    Write(dir, "balls.v56", enc::EncodeView(balls));

    enc::TViewSpec walker;
    walker.MaxWidth = 24;
    walker.MaxHeight = 48;
    walker.Palette = FullPalette();
    enc::TLoopSpec walk{0, 0, {}}, mirrored{0, 1, {}};
    for (int f = 0; f < 4; ++f) {
        walk.Cells.push_back(Walker(f, 0x0A, true));
        mirrored.Cells.push_back(Walker(f, 0x8A, false));
    }
    walker.Loops = {walk, mirrored, {0, 0, {}}}; // the last loop has no cells
    Write(dir, "walker.v56", enc::EncodeView(walker));

    enc::TViewSpec gems;
    gems.MaxWidth = 48;
    gems.MaxHeight = 48;
    gems.Palette = FullPalette();
    gems.Loops = {{0, 0, {Gem(16, 1, 0), Gem(32, 6, 0x0A), Gem(48, 13, 0x0A)}}};
    Write(dir, "gems.v56", enc::EncodeView(gems));

    enc::TViewSpec flag;
    flag.MaxWidth = 64;
    flag.MaxHeight = 40;
    flag.Palette = FullPalette();
    enc::TLoopSpec wave{0, 0, {}};
    for (int f = 0; f < 6; ++f)
        wave.Cells.push_back(Flag(f));
    flag.Loops = {wave};
    Write(dir, "flag.v56", enc::EncodeView(flag));

    enc::TPictureSpec tiles;
    tiles.MaxWidth = 160;
    tiles.MaxHeight = 100;
    tiles.Palette = FullPalette();
    tiles.Cells = {Tiles(160, 100, 4), Tiles(64, 64, 8), Tiles(31, 17, 12)};
    Write(dir, "tiles.p56", enc::EncodePicture(tiles));

    enc::TPictureSpec gemPicture;
    gemPicture.MaxWidth = gemPicture.MaxHeight = 32;
    gemPicture.Palette = FullPalette();
    gemPicture.Cells = {Gem(32, 14, 0), Gem(24, 2, 0)};
    Write(dir, "gems.p56", enc::EncodePicture(gemPicture));

    // Samples whose colours come from palette files. A view with no palette block: its balls
    // are drawn in ramp 4, the entries warm.pal replaces, and show black until a palette file
    // sets them (sample.pal, then warm.pal for warm ones).
    enc::TViewSpec bareBalls;
    bareBalls.MaxWidth = 40;
    bareBalls.MaxHeight = 40;
    enc::TLoopSpec bounce{0, 0, {}};
    for (int f = 0; f < 8; ++f)
        bounce.Cells.push_back(Ball(f, 4, 0x0A, true));
    bareBalls.Loops = {bounce, {0, 0, {Ball(0, 4, 0, false)}}};
    Write(dir, "balls-bare.v56", enc::EncodeView(bareBalls));

    // A picture whose block sets only the greys and ramps 1 to 3: the border and half of the
    // tiles (ramp 3) come with it, the other half (ramp 4) from a palette file.
    enc::TPictureSpec partialTiles;
    partialTiles.MaxWidth = 160;
    partialTiles.MaxHeight = 100;
    std::vector<TColour> firstRamps = SamplePalette();
    firstRamps.resize(64);
    partialTiles.Palette = enc::PaletteBlock(0, firstRamps);
    partialTiles.Cells = {Tiles(160, 100, 3), Tiles(64, 64, 3)};
    Write(dir, "tiles-partial.p56", enc::EncodePicture(partialTiles));

    Write(dir / "standalone", "balls.v56", enc::StandaloneView(enc::EncodeView(balls), 0x10));
    Write(dir / "standalone", "tiles.p56", enc::StandalonePicture(enc::EncodePicture(tiles)));
    return 0;
}
