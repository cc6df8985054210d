// The readers of edited images and the mapping of their colours, below the program: PNG, GIF,
// sheet JSON and palette indices.

#include "TestFiles.h"
#include "exporting/Gif.h"
#include "exporting/Png.h"
#include "exporting/Sheet.h"
#include "importing/Colours.h"
#include "importing/GifIn.h"
#include "importing/Images.h"
#include "importing/SheetJson.h"
#include "importing/Texts.h"

#include <gtest/gtest.h>
#include <memory>
#include <spng.h>
#include <string>
#include <zlib.h>

using testing_support::ErrorOf;

namespace {

using TBytes = std::vector<std::uint8_t>;

res::TPalette Distinct() {
    res::TPalette palette{};
    const auto colours = testing_support::DistinctColours();
    for (std::size_t i = 0; i < 256; ++i)
        palette[i] = {0, colours[i].Red, colours[i].Green, colours[i].Blue};
    return palette;
}

res::TCellImage Cell(int width, int height, const TBytes& pixels) {
    res::TCellImage image(width, height, 1 << 20);
    std::copy(pixels.begin(), pixels.end(), image.Pixels.get());
    return image;
}

TBytes Be32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

// A chunk with its length and CRC.
TBytes Chunk(const std::string& type, const TBytes& data) {
    TBytes out = Be32(static_cast<std::uint32_t>(data.size()));
    TBytes body(type.begin(), type.end());
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    const auto crc =
        static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size())));
    const TBytes c = Be32(crc);
    out.insert(out.end(), c.begin(), c.end());
    return out;
}

// png with chunk put before its first IDAT.
TBytes WithChunkBeforeIdat(TBytes png, const TBytes& chunk) {
    const std::string idat = "IDAT";
    const auto at = std::search(png.begin(), png.end(), idat.begin(), idat.end());
    png.insert(at - 4, chunk.begin(), chunk.end());
    return png;
}

TBytes Grab(std::int32_t x, std::int32_t y) {
    TBytes data = Be32(static_cast<std::uint32_t>(x));
    const TBytes b = Be32(static_cast<std::uint32_t>(y));
    data.insert(data.end(), b.begin(), b.end());
    return Chunk("grAb", data);
}

// A PNG of any colour type from its stored samples, written by the PNG library.
TBytes EncodePng(int width, int height, int colourType, int bitDepth, const TBytes& samples,
                 const std::vector<std::array<std::uint8_t, 3>>& plte = {},
                 const TBytes& trnsAlpha = {}) {
    std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(SPNG_CTX_ENCODER),
                                                       spng_ctx_free);
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(width);
    ihdr.height = static_cast<std::uint32_t>(height);
    ihdr.bit_depth = static_cast<std::uint8_t>(bitDepth);
    ihdr.color_type = static_cast<std::uint8_t>(colourType);
    spng_set_ihdr(ctx.get(), &ihdr);
    if (!plte.empty()) {
        spng_plte p{};
        p.n_entries = static_cast<std::uint32_t>(plte.size());
        for (std::size_t i = 0; i < plte.size(); ++i)
            p.entries[i] = {plte[i][0], plte[i][1], plte[i][2], 255};
        spng_set_plte(ctx.get(), &p);
    }
    if (!trnsAlpha.empty()) {
        spng_trns t{};
        t.n_type3_entries = static_cast<std::uint32_t>(trnsAlpha.size());
        std::copy(trnsAlpha.begin(), trnsAlpha.end(), t.type3_alpha);
        spng_set_trns(ctx.get(), &t);
    }
    const int rc = spng_encode_image(ctx.get(), samples.data(), samples.size(), SPNG_FMT_PNG,
                                     SPNG_ENCODE_FINALIZE);
    EXPECT_EQ(rc, 0) << spng_strerror(rc);
    std::size_t length = 0;
    int error = 0;
    void* buffer = spng_get_png_buffer(ctx.get(), &length, &error);
    TBytes out(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + length);
    std::free(buffer);
    return out;
}

TBytes PngSignatureAndHeader(std::uint32_t width, std::uint32_t height, int colourType) {
    TBytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    TBytes ihdr = Be32(width);
    const TBytes h = Be32(height);
    ihdr.insert(ihdr.end(), h.begin(), h.end());
    ihdr.insert(ihdr.end(), {8, static_cast<std::uint8_t>(colourType), 0, 0, 0});
    const TBytes chunk = Chunk("IHDR", ihdr);
    png.insert(png.end(), chunk.begin(), chunk.end());
    return png;
}

// A grey PNG whose IDAT inflates to zeros bytes, whatever its size says.
TBytes ZipBomb(std::uint32_t width, std::uint32_t height, std::size_t zeros) {
    TBytes png = PngSignatureAndHeader(width, height, 0);
    const TBytes raw(zeros, 0);
    uLongf length = compressBound(static_cast<uLong>(raw.size()));
    TBytes packed(length);
    compress2(packed.data(), &length, raw.data(), static_cast<uLong>(raw.size()), 9);
    packed.resize(length);
    for (const auto& c : {Chunk("IDAT", packed), Chunk("IEND", {})})
        png.insert(png.end(), c.begin(), c.end());
    return png;
}

imp::TInputImage ReadPng(const TBytes& png, std::uint64_t maxPixels = 1 << 20) {
    return imp::ReadPng(png, maxPixels);
}

} // namespace

// Every colour type comes back as stored: palette images as indices with their colours and tRNS
// alpha (low bit depths unpacked), the others as colours with tRNS applied.
TEST(ImportPng, EveryColourTypeAsStored) {
    const res::TPalette palette = Distinct();
    const TBytes exported =
        exporting::EncodeIndexedPng(Cell(3, 2, {0, 7, 255, 7, 1, 2}), palette, std::uint8_t{7});
    imp::TInputImage image = ReadPng(exported);
    ASSERT_TRUE(image.Indexed);
    EXPECT_EQ(image.Indices, (TBytes{0, 7, 255, 7, 1, 2}));
    EXPECT_EQ(image.Palette[255], (imp::TRgba{255, 0, 249, 255}));
    EXPECT_TRUE(image.ClearAt(1));
    EXPECT_FALSE(image.ClearAt(0));
    EXPECT_FALSE(image.Grab);

    // 4-bit palette: 3 pixels a row, packed high nibble first.
    image =
        ReadPng(EncodePng(3, 1, 3, 4, {0x12, 0x30}, {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}}));
    ASSERT_TRUE(image.Indexed);
    EXPECT_EQ(image.Indices, (TBytes{1, 2, 3}));

    image = ReadPng(EncodePng(2, 1, 0, 8, {10, 200}));
    ASSERT_FALSE(image.Indexed);
    EXPECT_EQ(image.Colours[1], (imp::TRgba{200, 200, 200, 255}));

    image = ReadPng(EncodePng(1, 1, 2, 8, {1, 2, 3}));
    EXPECT_EQ(image.Colours[0], (imp::TRgba{1, 2, 3, 255}));

    image = ReadPng(EncodePng(2, 1, 6, 8, {1, 2, 3, 127, 4, 5, 6, 128}));
    EXPECT_TRUE(image.ClearAt(0));
    EXPECT_FALSE(image.ClearAt(1));
}

// The grAb chunk gives the origin, signed; another length is refused.
TEST(ImportPng, GrabChunk) {
    const TBytes png = exporting::EncodeIndexedPng(Cell(2, 2, {1, 2, 3, 4}), Distinct(), {});
    const imp::TInputImage image = ReadPng(WithChunkBeforeIdat(png, Grab(-3, 70000)));
    ASSERT_TRUE(image.Grab);
    EXPECT_EQ(image.Grab->X, -3);
    EXPECT_EQ(image.Grab->Y, 70000);
    EXPECT_EQ(ErrorOf([&] {
                  ReadPng(WithChunkBeforeIdat(png, Chunk("grAb", {1, 2, 3})));
              }),
              imp::kGrabSize);
}

// Files that are cut, corrupt, too large by their header or inflate past their size are refused
// with a message, before their pixels are allocated.
TEST(ImportPng, HostileFilesRefused) {
    const TBytes png = exporting::EncodeIndexedPng(Cell(4, 4, TBytes(16, 9)), Distinct(), {});
    TBytes corrupt = png;
    corrupt[corrupt.size() - 20] ^= 0xFF;
    const struct {
        const char* name;
        TBytes file;
        std::string starts;
    } cases[] = {
        {"truncated", TBytes(png.begin(), png.begin() + 60), "PNG cannot be read"},
        {"corrupt", corrupt, "PNG cannot be read"},
        {"empty", {}, "PNG cannot be read"},
        {"2^31 - 1 square", PngSignatureAndHeader(0x7FFFFFFF, 0x7FFFFFFF, 3), ""},
        {"bomb past the limit", ZipBomb(20000, 20000, 1 << 16),
         imp::ImageTooLargeText(20000, 20000, 1 << 20)},
    };
    for (const auto& c : cases) {
        const std::string error = ErrorOf([&] { ReadPng(c.file); });
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_TRUE(error.starts_with(c.starts)) << c.name << ": " << error;
    }
    // Data that inflates far past a small image's size stops when the image is whole.
    const std::string bomb = ErrorOf([&] { ReadPng(ZipBomb(16, 16, 64 << 20)); });
    EXPECT_TRUE(bomb.empty() || bomb.starts_with("PNG cannot be read")) << bomb;
}

// A scaled image comes back where every block is one value; the first block that is not is
// named.
TEST(ImportPng, UnscaledBlocks) {
    imp::TInputImage image;
    image.Width = 4;
    image.Height = 2;
    image.Indexed = true;
    image.Palette.assign(256, {});
    image.Indices = {1, 1, 2, 2, 1, 1, 2, 2};
    const imp::TInputImage small = imp::Unscaled(image, 2, "cell 0");
    EXPECT_EQ(small.Width, 2);
    EXPECT_EQ(small.Indices, (TBytes{1, 2}));
    image.Indices[7] = 3;
    EXPECT_EQ(ErrorOf([&] { imp::Unscaled(image, 2, "cell 0"); }),
              imp::BlockText("cell 0", 2, 2, 0));
}

namespace {

// An indexed image of the pixels whose palette is palette's colours placed by order: entry
// order[k] of the image holds the palette's colour k.
imp::TInputImage Indexed(int width, int height, const TBytes& pixels,
                         const std::vector<imp::TRgba>& entries) {
    imp::TInputImage image;
    image.Width = width;
    image.Height = height;
    image.Indexed = true;
    image.Indices = pixels;
    image.Palette = entries;
    image.Palette.resize(256, imp::TRgba{0, 0, 0, 255});
    return image;
}

imp::TRgba Rgba(const res::TPalEntry& e, std::uint8_t alpha = 255) {
    return {e.Red, e.Green, e.Blue, alpha};
}

} // namespace

// The table of editors' ways of saving a cell, each mapped back to the cell's own indices.
TEST(ImportColours, EditorsPalettesMappedBack) {
    res::TPalette palette = Distinct();
    palette[9] = palette[4]; // two entries of one colour
    const TBytes cell = {4, 9, 7, 3, 4, 9};
    const res::TCellImage original = Cell(3, 2, cell);
    std::vector<imp::TRgba> own;
    for (const auto& e : palette)
        own.push_back(Rgba(e));

    // GIMP: the transparent entry (7) moved to index 0, every lower index up one.
    std::vector<imp::TRgba> rotated = own;
    std::rotate(rotated.begin(), rotated.begin() + 7, rotated.begin() + 8);
    rotated[0].Alpha = 0;
    TBytes rotatedPixels;
    for (const std::uint8_t p : cell)
        rotatedPixels.push_back(p == 7 ? 0 : p < 7 ? static_cast<std::uint8_t>(p + 1) : p);
    // Sorted and trimmed: only the used colours, in another order (4 and 9 are one entry).
    const std::vector<imp::TRgba> trimmed = {own[9], own[3], Rgba(palette[7], 0)};
    const TBytes trimmedPixels = {0, 0, 2, 1, 0, 0};
    // RGBA: the colours themselves.
    imp::TInputImage rgba;
    rgba.Width = 3;
    rgba.Height = 2;
    for (const std::uint8_t p : cell)
        rgba.Colours.push_back(p == 7 ? imp::TRgba{1, 2, 3, 0} : own[p]);

    const struct {
        const char* name;
        imp::TInputImage image;
        bool warned;
    } cases[] = {
        {"own palette", Indexed(3, 2, cell, own), false},
        {"rotated as GIMP saves it", Indexed(3, 2, rotatedPixels, rotated), true},
        {"sorted and trimmed", Indexed(3, 2, trimmedPixels, trimmed), true},
        {"RGBA", rgba, false},
    };
    for (const auto& c : cases) {
        const imp::TColourTarget target{&palette, &original, 7, false, "cell 0"};
        const imp::TIndexedCell out = imp::ToIndices(c.image, target);
        EXPECT_EQ(out.Pixels, cell) << c.name;
        EXPECT_EQ(out.Warnings.size(), c.warned ? 1u : 0u) << c.name;
    }
}

// Two entries of one colour never merge when the indices are taken as they are; mapped by
// colour without the original's index at that place, the lowest index is taken.
TEST(ImportColours, SharedColourKeepsItsIndex) {
    res::TPalette palette = Distinct();
    palette[9] = palette[4];
    std::vector<imp::TRgba> own;
    for (const auto& e : palette)
        own.push_back(Rgba(e));
    const res::TCellImage original = Cell(2, 1, {9, 1});
    const imp::TColourTarget target{&palette, &original, 0, false, "cell 0"};
    EXPECT_EQ(imp::ToIndices(Indexed(2, 1, {9, 4}, own), target).Pixels, (TBytes{9, 4}));
    imp::TInputImage rgba;
    rgba.Width = 2;
    rgba.Height = 1;
    rgba.Colours = {own[9], own[9]};
    EXPECT_EQ(imp::ToIndices(rgba, target).Pixels, (TBytes{9, 4}));
}

// A colour not in the palette is an error naming the cell, the count, the first pixel and the
// nearest entry; --nearest takes it and says how far.
TEST(ImportColours, ForeignColours) {
    const res::TPalette palette = Distinct();
    imp::TInputImage rgba;
    rgba.Width = 2;
    rgba.Height = 2;
    rgba.Colours = {Rgba(palette[5]), {11, 244, 78, 255}, {11, 244, 78, 255}, Rgba(palette[6])};
    imp::TColourTarget target{&palette, nullptr, 0, false, "loop 1, cell 2"};
    EXPECT_EQ(
        ErrorOf([&] { imp::ToIndices(rgba, target); }),
        imp::NotInPaletteText("loop 1, cell 2", 2, 1, 0, "#0BF44E", 11, "#0BF44D", "--nearest"));
    target.Nearest = true;
    const imp::TIndexedCell out = imp::ToIndices(rgba, target);
    EXPECT_EQ(out.Pixels, (TBytes{5, 11, 11, 6}));
    ASSERT_EQ(out.Warnings.size(), 1u);
    EXPECT_TRUE(out.Warnings[0].starts_with("warning: loop 1, cell 2: 2 pixels took the nearest"))
        << out.Warnings[0];
    // The transparent colour is never the nearest: that would hide the pixel.
    rgba.Colours = {Rgba(palette[5]), Rgba(palette[5]), Rgba(palette[5]), {3, 252, 22, 255}};
    target.Transparent = 3;
    EXPECT_NE(imp::ToIndices(rgba, target).Pixels[3], 3);
}

// The exporter's sheet JSON read by its own keys; hostile JSON refused.
TEST(ImportSheet, ExportersJsonAndHostileJson) {
    std::vector<std::vector<res::TDecodedCell>> rows(2);
    for (int l = 0; l < 2; ++l)
        for (int c = 0; c < 2; ++c) {
            res::TDecodedCell cell{l, c, {3, 2, -4, 5, 7, 0}, Cell(3, 2, TBytes(6, 1))};
            rows[static_cast<std::size_t>(l)].push_back(std::move(cell));
        }
    const exporting::TSheet sheet =
        exporting::BuildSheet(rows, {"s.png", "view", 3, res::kDefaultMaxCellPixels});
    const imp::TSheetJson json = imp::ReadSheetJson(TBytes(sheet.Json.begin(), sheet.Json.end()));
    EXPECT_EQ(json.Image, "s.png");
    EXPECT_EQ(json.Scale, 3);
    ASSERT_EQ(json.Cells.size(), 4u);
    EXPECT_EQ(json.Cells[3].Loop, 1);
    EXPECT_EQ(json.Cells[3].X, sheet.Places[3].X);
    EXPECT_EQ(json.Cells[3].Width, 9);
    EXPECT_EQ(json.Cells[3].XShift, -12);
    EXPECT_EQ(json.Cells[3].Transparent, 7);

    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::string outside = R"({"image":"s.png","kind":"view","width":4,"height":4,"scale":1,
        "cells":[{"loop":0,"cell":0,"x":2,"y":0,"width":3,"height":1,"xShift":0,"yShift":0,
        "transparent":0}]})";
    const std::string noKey = R"({"image":"s.png","kind":"view","width":4,"height":4,"scale":1,
        "cells":[{"loop":0,"cell":0,"x":0,"y":0,"height":1,"xShift":0,"yShift":0,
        "transparent":0}]})";
    const struct {
        const char* name;
        std::string text;
        std::string error;
    } cases[] = {
        {"100,000 deep", deep, imp::JsonTooDeepText(imp::kMaxJsonDepth)},
        {"truncated", sheet.Json.substr(0, 100), "JSON cannot be read: "},
        {"outside", outside, imp::OutsideSheetText(0, 2, 0, 3, 1, 4, 4)},
        {"key missing", noKey,
         imp::SheetKeyText("cells[0].width", "a whole number from 0 to 65535")},
    };
    for (const auto& c : cases) {
        const std::string error =
            ErrorOf([&] { imp::ReadSheetJson(TBytes(c.text.begin(), c.text.end())); });
        EXPECT_TRUE(error.starts_with(c.error)) << c.name << ": " << error;
    }
}

// The exporter's loop GIF, with and without keyed transparency, at scale 1 and 2: each frame's
// cell cut where the exporter put it gives the cell back.
TEST(ImportGif, ExportersGifGivesTheCellsBack) {
    std::vector<res::TDecodedCell> frames;
    frames.push_back({0, 0, {3, 2, 0, 0, 7, 0}, Cell(3, 2, {1, 7, 2, 3, 4, 7})});
    frames.push_back({0, 1, {2, 3, 5, -2, 7, 0}, Cell(2, 3, {7, 9, 8, 7, 6, 5})});
    const res::TLoopCanvas canvas = res::PlaceOnCanvas(frames);
    for (const bool transparent : {false, true})
        for (const int scale : {1, 2}) {
            const TBytes gif = exporting::EncodeAnimatedGif(
                frames, Distinct(), {100, transparent, scale, res::kDefaultMaxCellPixels});
            const auto rectOf = [&](int i, int, int) {
                const auto& r = frames[static_cast<std::size_t>(i)].Record;
                const auto at = canvas.Places[static_cast<std::size_t>(i)];
                return imp::TRect{at.Left * scale, at.Top * scale, r.Width * scale,
                                  r.Height * scale};
            };
            const auto cells = imp::ReadGifCells(gif, 1 << 20, rectOf);
            ASSERT_EQ(cells.size(), 2u);
            const res::TPalette palette = Distinct();
            for (std::size_t i = 0; i < 2; ++i) {
                const imp::TInputImage cell = imp::Unscaled(cells[i], scale, "cell");
                const imp::TColourTarget target{&palette, nullptr, 7, false, "cell"};
                EXPECT_EQ(imp::ToIndices(cell, target).Pixels,
                          TBytes(frames[i].Image.Pixels.get(),
                                 frames[i].Image.Pixels.get() + frames[i].Image.PixelCount()))
                    << "transparent " << transparent << " scale " << scale << " frame " << i;
            }
            const std::string cut = ErrorOf([&] {
                imp::ReadGifCells(
                    TBytes(gif.begin(), gif.begin() + static_cast<std::ptrdiff_t>(gif.size() / 2)),
                    1 << 20, rectOf);
            });
            EXPECT_TRUE(cut.starts_with("GIF cannot be read")) << cut;
        }
}

// Cells may overlap on a sheet: their rectangles together are held to the limit, so that a small
// JSON cannot make the cutting work without bound.
TEST(ImportSheet, OverlappingCellsHeldToTheLimit) {
    std::string cells;
    for (int i = 0; i < 1000; ++i)
        cells += std::string(i ? "," : "") + R"({"loop":0,"cell":)" + std::to_string(i) +
                 R"(,"x":0,"y":0,"width":64,"height":64,"xShift":0,"yShift":0,"transparent":0})";
    const std::string text = R"({"image":"s.png","kind":"view","width":64,"height":64,)"
                             R"("scale":1,"cells":[)" +
                             cells + "]}";
    const imp::TSheetJson json = imp::ReadSheetJson(TBytes(text.begin(), text.end()));
    imp::TInputImage image;
    image.Width = image.Height = 64;
    image.Colours.resize(64 * 64);
    EXPECT_EQ(ErrorOf([&] { imp::CutSheetCells(image, json, 1 << 20); }),
              imp::SheetCellsTooLargeText(1000 * 64 * 64, 1 << 20));
    image.Width = 63;
    EXPECT_EQ(ErrorOf([&] { imp::CutSheetCells(image, json, 1 << 30); }),
              imp::SheetSizeText(63, 64, 64, 64));
}
