/*
 * Reads files and PNG images into memory within limits the caller sets, and cuts or shrinks the
 * images read. ReadPng checks the size in the header with RequirePixels before Decode allocates,
 * then keeps palette images as indices and turns the others into colours. Crop and Unscaled build
 * new images and leave their source as it was. Bad input ends in EInputError, which Check raises
 * from libspng's own codes.
 */
#include "importing/Images.h"

#include "importing/Texts.h"
#include "rtl/File.h"

#include <algorithm>
#include <memory>
#include <spng.h>

namespace imp {

namespace {

struct TSpngFree {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using TSpngContext = std::unique_ptr<spng_ctx, TSpngFree>;

// Ancillary chunks are kept to this size each and in all (text, profiles and the like are not
// used): a file cannot make the reader hold more.
constexpr std::size_t kChunkLimit = 1 << 20;
constexpr std::size_t kChunkCacheLimit = 4 << 20;

// For calls that must succeed. Where a missing chunk is normal, as in PaletteOf for tRNS, the code
// is tested by hand instead.
void Check(int rc) {
    if (rc != 0) throw EInputError(PngErrorText(spng_strerror(rc)));
}

// Put together unsigned, so no shift reaches a sign bit, then taken as two's complement: FF FF FF
// FE gives -2.
std::int32_t BigEndian32(const std::uint8_t* p) {
    const std::uint32_t v = std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 |
                            std::uint32_t{p[2]} << 8 | std::uint32_t{p[3]};
    return static_cast<std::int32_t>(v);
}

// Asks for the count first, then fetches that many chunks. The first grAb decides: a length other
// than 8 is refused, and later ones are not looked at. The data belongs to ctx, so the two numbers
// are copied out.
std::optional<TGrab> GrabOf(spng_ctx* ctx) {
    std::uint32_t count = 0;
    if (spng_get_unknown_chunks(ctx, nullptr, &count) != 0 || count == 0) return std::nullopt;
    std::vector<spng_unknown_chunk> chunks(count);
    Check(spng_get_unknown_chunks(ctx, chunks.data(), &count));
    for (const spng_unknown_chunk& c : chunks) {
        if (std::string(reinterpret_cast<const char*>(c.type), 4) != "grAb") continue;
        if (c.length != 8) throw EInputError(kGrabSize);
        const auto* p = static_cast<const std::uint8_t*>(c.data);
        return TGrab{BigEndian32(p), BigEndian32(p + 4)};
    }
    return std::nullopt;
}

std::vector<TRgba> PaletteOf(spng_ctx* ctx) {
    spng_plte plte{};
    Check(spng_get_plte(ctx, &plte));
    // With 4 colours in PLTE and one alpha of 0 in tRNS, entry 0 is clear, entries 1 to 3 are
    // opaque and 4 to 255 stay opaque black, so an index past the image's palette still finds an
    // entry.
    std::vector<TRgba> palette(256, TRgba{0, 0, 0, 255});
    for (std::uint32_t i = 0; i < plte.n_entries && i < 256; ++i)
        palette[i] = {plte.entries[i].red, plte.entries[i].green, plte.entries[i].blue, 255};
    spng_trns trns{};
    if (spng_get_trns(ctx, &trns) == 0)
        for (std::uint32_t i = 0; i < trns.n_type3_entries && i < 256; ++i)
            palette[i].Alpha = trns.type3_alpha[i];
    return palette;
}

// Palette images of 1, 2 or 4 bits keep several pixels in a byte, leftmost in the high bits.
void Unpack(const std::vector<std::uint8_t>& packed, int bitDepth, TInputImage& image) {
    const auto width = static_cast<std::size_t>(image.Width);
    // Rows start on a whole byte: 5 pixels of 2 bits are 10 bits and take 2 bytes.
    const std::size_t rowBytes = (width * static_cast<std::size_t>(bitDepth) + 7) / 8;
    const int perByte = 8 / bitDepth;
    const unsigned mask = (1u << bitDepth) - 1;
    image.Indices.resize(image.PixelCount());
    for (std::size_t y = 0; y < static_cast<std::size_t>(image.Height); ++y)
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint8_t byte = packed[y * rowBytes + x / static_cast<std::size_t>(perByte)];
            // At 2 bits, pixel 1 is in byte 0 with shift 4, and pixel 4 in byte 1 with shift 6.
            const int shift = 8 - bitDepth * (1 + static_cast<int>(x) % perByte);
            image.Indices[y * width + x] = static_cast<std::uint8_t>((byte >> shift) & mask);
        }
}

// The size depends on fmt, so the same fmt must go to both calls.
std::vector<std::uint8_t> Decode(spng_ctx* ctx, int fmt, int flags) {
    std::size_t size = 0;
    Check(spng_decoded_image_size(ctx, fmt, &size));
    std::vector<std::uint8_t> out(size);
    Check(spng_decode_image(ctx, out.data(), out.size(), fmt, flags));
    return out;
}

} // namespace

std::vector<std::uint8_t> ReadInputFile(const std::string& name, std::uint64_t maxBytes) {
    rtl::TFile file(name);
    const std::int64_t size = file.FileSize();
    if (size < 0 || static_cast<std::uint64_t>(size) > maxBytes)
        throw EInputError(res::FileTooLargeText(static_cast<std::uint64_t>(size), maxBytes));
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    // Cut to the count that BlockRead returns, which may be less than the size asked for.
    bytes.resize(file.BlockRead(bytes.data(), bytes.size()));
    return bytes;
}

void RequirePixels(std::uint64_t width, std::uint64_t height, std::uint64_t maxPixels) {
    // An empty image passes, and the division below is kept from a zero width.
    if (width == 0 || height == 0) return;
    // Divides because the product could overflow: with a limit of 1000 and a width of 30 the
    // quotient is 33, so height 33 passes (990 pixels) and 34 does not (1020).
    if (width > maxPixels || height > maxPixels / width)
        throw EInputError(ImageTooLargeText(width, height, maxPixels));
}

TInputImage ReadPng(std::span<const std::uint8_t> file, std::uint64_t maxPixels) {
    TSpngContext ctx(spng_ctx_new(0));
    if (!ctx) throw std::bad_alloc();
    Check(spng_set_png_buffer(ctx.get(), file.data(), file.size()));
    // Limits and options are set before the header is read, so that they hold for the chunks from
    // the start. Without the option below libspng would drop grAb, which it does not know.
    Check(spng_set_chunk_limits(ctx.get(), kChunkLimit, kChunkCacheLimit));
    Check(spng_set_option(ctx.get(), SPNG_KEEP_UNKNOWN_CHUNKS, 1));
    spng_ihdr ihdr{};
    Check(spng_get_ihdr(ctx.get(), &ihdr));
    RequirePixels(ihdr.width, ihdr.height, maxPixels);
    TInputImage image;
    image.Width = static_cast<int>(ihdr.width);
    image.Height = static_cast<int>(ihdr.height);
    if (ihdr.color_type == SPNG_COLOR_TYPE_INDEXED) {
        image.Indexed = true;
        image.Palette = PaletteOf(ctx.get());
        // SPNG_FMT_PNG keeps the file's own bit depth, hence the Unpack below 8 bits. tRNS is not
        // asked for here: PaletteOf has put it into the palette.
        const std::vector<std::uint8_t> stored = Decode(ctx.get(), SPNG_FMT_PNG, 0);
        if (ihdr.bit_depth == 8)
            image.Indices = stored;
        else
            Unpack(stored, ihdr.bit_depth, image);
    } else {
        const std::vector<std::uint8_t> rgba = Decode(ctx.get(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
        image.Colours.resize(image.PixelCount());
        for (std::size_t i = 0; i < image.Colours.size(); ++i)
            image.Colours[i] = {rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2], rgba[4 * i + 3]};
    }
    image.Grab = GrabOf(ctx.get());
    return image;
}

// Cuts whichever of the three arrays has content; an empty one stays empty, which for Clear means
// that nothing is marked. Grab is not carried over.
TInputImage Crop(const TInputImage& image, int x, int y, int width, int height) {
    TInputImage out;
    out.Width = width;
    out.Height = height;
    out.Indexed = image.Indexed;
    out.Palette = image.Palette;
    const auto w = static_cast<std::size_t>(width);
    // Where a row of the cut starts in the source: in an image 10 wide, with x 2 and y 3, row 1
    // starts at 42.
    const auto from = [&](int row) {
        return static_cast<std::size_t>(y + row) * static_cast<std::size_t>(image.Width) +
               static_cast<std::size_t>(x);
    };
    const auto copy = [&](const auto& in, auto& to) {
        if (in.empty()) return;
        to.reserve(out.PixelCount());
        for (int row = 0; row < height; ++row)
            to.insert(to.end(), in.begin() + static_cast<std::ptrdiff_t>(from(row)),
                      in.begin() + static_cast<std::ptrdiff_t>(from(row) + w));
    };
    copy(image.Indices, out.Indices);
    copy(image.Colours, out.Colours);
    copy(image.Clear, out.Clear);
    return out;
}

namespace {

// What a pixel holds, for telling whether a block is one value: clear pixels are all alike.
std::uint64_t ValueAt(const TInputImage& image, std::size_t i) {
    // The three kinds cannot collide: an index is below 256, a colour has bit 32 set and its
    // channels below that, and clear is bit 40 alone.
    if (image.ClearAt(i)) return 1ull << 40;
    if (image.Indexed) return image.Indices[i];
    const TRgba c = image.Colours[i];
    return 1ull << 32 | std::uint64_t{c.Red} << 24 | std::uint64_t{c.Green} << 16 |
           std::uint64_t{c.Blue} << 8 | c.Alpha;
}

} // namespace

// Checks the whole image before it builds anything. Expects sides that are multiples of scale, as
// a block that stuck out would be compared with pixels beyond the edge.
TInputImage Unscaled(const TInputImage& image, int scale, const std::string& cell) {
    if (scale == 1) return image;
    const auto width = static_cast<std::size_t>(image.Width);
    for (int by = 0; by < image.Height; by += scale)
        for (int bx = 0; bx < image.Width; bx += scale) {
            const std::uint64_t first =
                ValueAt(image, static_cast<std::size_t>(by) * width + static_cast<std::size_t>(bx));
            for (int y = by; y < by + scale; ++y)
                for (int x = bx; x < bx + scale; ++x)
                    if (ValueAt(image, static_cast<std::size_t>(y) * width +
                                           static_cast<std::size_t>(x)) != first)
                        throw EInputError(BlockText(cell, scale, bx, by));
        }
    TInputImage out;
    out.Width = image.Width / scale;
    out.Height = image.Height / scale;
    out.Indexed = image.Indexed;
    out.Palette = image.Palette;
    out.Grab = image.Grab;
    for (int y = 0; y < out.Height; ++y)
        for (int x = 0; x < out.Width; ++x) {
            // A block's top-left pixel stands for it. At scale 4, an image of 12 x 8 becomes 3 x
            // 2, and pixel (2, 1) comes from (8, 4), element 56.
            const std::size_t i =
                static_cast<std::size_t>(y * scale) * width + static_cast<std::size_t>(x * scale);
            if (!image.Indices.empty()) out.Indices.push_back(image.Indices[i]);
            if (!image.Colours.empty()) out.Colours.push_back(image.Colours[i]);
            if (!image.Clear.empty()) out.Clear.push_back(image.Clear[i]);
        }
    return out;
}

} // namespace imp
