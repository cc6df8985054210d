/*
 * Encodes an image of palette indexes as a PNG in memory through libspng. EncodeScaledPng enlarges
 * the image and hands it to EncodeIndexedPng, which sets the output stream, header, palette,
 * transparency and grAb chunk on one context and then encodes. While it encodes, libspng passes
 * the finished bytes to AppendBytes, which collects them in the vector that is returned. Check
 * turns a failed libspng call into an EExportError.
 */
#include "exporting/Png.h"

#include "exporting/FileError.h"
#include "resources/ErrorTexts.h"

#include <array>
#include <memory>
#include <spng.h>
#include <stdexcept>
#include <string>

namespace exporting {

namespace {

// Frees the context on each way out of EncodeIndexedPng, also when Check throws halfway.
struct TSpngFree {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using TSpngContext = std::unique_ptr<spng_ctx, TSpngFree>;

// libspng returns 0 for success. The SPNG_IO_ERROR of AppendBytes comes back through the encoding
// call, so running out of memory there ends as an EExportError too.
void Check(int rc) {
    if (rc != 0) throw EExportError(std::string("PNG encoding failed: ") + spng_strerror(rc));
}

// Called from C code: no exception may leave it, so a failed append is reported as an I/O error.
int AppendBytes(spng_ctx*, void* user, void* data, std::size_t length) {
    auto& out = *static_cast<std::vector<std::uint8_t>*>(user);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    try {
        out.insert(out.end(), bytes, bytes + length);
    } catch (const std::bad_alloc&) {
        return SPNG_IO_ERROR;
    }
    return 0;
}

void SetHeader(spng_ctx* ctx, const res::TCellImage& image) {
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(image.Width);
    ihdr.height = static_cast<std::uint32_t>(image.Height);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_INDEXED;
    Check(spng_set_ihdr(ctx, &ihdr));
}

void SetPalette(spng_ctx* ctx, const res::TPalette& palette) {
    spng_plte plte{};
    plte.n_entries = 256;
    // All 256 colours go in, used or not, so that a pixel value stays the same index in the file.
    // Transparency comes from SetTransparent, not from these entries.
    for (std::size_t i = 0; i < 256; ++i)
        plte.entries[i] = {palette[i].Red, palette[i].Green, palette[i].Blue, 255};
    Check(spng_set_plte(ctx, &plte));
}

// Alpha values stop at the transparent index: the indexes after it are opaque without them.
void SetTransparent(spng_ctx* ctx, std::uint8_t index) {
    spng_trns trns{};
    // Index 3 gives 4 entries: 255, 255, 255, 0. Index 255 gives 256, one for each palette colour.
    trns.n_type3_entries = index + 1u;
    for (unsigned i = 0; i < index; ++i)
        trns.type3_alpha[i] = 255;
    trns.type3_alpha[index] = 0;
    Check(spng_set_trns(ctx, &trns));
}

// The grAb chunk: libspng keeps a pointer to the chunk record, not a copy, so the record and its
// bytes must both live until the image is encoded.
struct TGrabChunk {
    std::array<std::uint8_t, 8> Data{};
    spng_unknown_chunk Chunk{};
};

void SetGrab(spng_ctx* ctx, const TGrabOffset& grab, TGrabChunk& chunk) {
    // Shifts of 24, 16, 8 and 0 put the high byte first: X = 300 becomes 00 00 01 2C. The cast to
    // unsigned keeps the two's complement bits of a negative offset, so -2 becomes FF FF FF FE.
    for (int i = 0; i < 4; ++i) {
        chunk.Data[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(static_cast<std::uint32_t>(grab.X) >> (24 - 8 * i));
        chunk.Data[static_cast<std::size_t>(4 + i)] =
            static_cast<std::uint8_t>(static_cast<std::uint32_t>(grab.Y) >> (24 - 8 * i));
    }
    // The record points into Data of the same object, so a copied or moved TGrabChunk would still
    // point at the old bytes.
    chunk.Chunk = {{'g', 'r', 'A', 'b'}, chunk.Data.size(), chunk.Data.data(), SPNG_AFTER_PLTE};
    Check(spng_set_unknown_chunks(ctx, &chunk.Chunk, 1));
}

} // namespace

std::vector<std::uint8_t> EncodeIndexedPng(const res::TCellImage& image,
                                           const res::TPalette& palette,
                                           std::optional<std::uint8_t> transparent,
                                           std::optional<TGrabOffset> grab) {
    if (image.Empty())
        throw EExportError(res::SizeText("A PNG cannot hold an empty cell",
                                         static_cast<std::uint64_t>(image.Width),
                                         static_cast<std::uint64_t>(image.Height)));
    TSpngContext ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx) throw std::bad_alloc();
    std::vector<std::uint8_t> out;
    Check(spng_set_png_stream(ctx.get(), AppendBytes, &out));
    // Filtering rarely helps palette images and costs time; the PNG guidelines advise none.
    Check(spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_DISABLE_FILTERING));
    // The order matters: libspng checks the palette against the header, and the transparency
    // against both.
    SetHeader(ctx.get(), image);
    SetPalette(ctx.get(), palette);
    if (transparent) SetTransparent(ctx.get(), *transparent);
    TGrabChunk grabChunk;
    if (grab) SetGrab(ctx.get(), *grab, grabChunk);
    // SPNG_FMT_PNG takes the pixels as the file stores them. At 8 bits per index that is one byte
    // each, so the pixel count is also the length in bytes.
    Check(spng_encode_image(ctx.get(), image.Pixels.get(), image.PixelCount(), SPNG_FMT_PNG,
                            SPNG_ENCODE_FINALIZE));
    return out;
}

std::vector<std::uint8_t> EncodeScaledPng(const res::TCellImage& image, int scale,
                                          std::uint64_t maxPixels, const res::TPalette& palette,
                                          std::optional<std::uint8_t> transparent,
                                          std::optional<TGrabOffset> grab) {
    // grab is written as given, not multiplied by scale, so readers of the file count it in pixels
    // of the enlarged image.
    return WithScale(image, scale, maxPixels, [&](const res::TCellImage& scaled) {
        return EncodeIndexedPng(scaled, palette, transparent, grab);
    });
}

} // namespace exporting
