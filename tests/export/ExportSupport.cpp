/*
 * Gives the export tests both ends of a run: encoded views and pictures to feed in, and decoded
 * PNG and GIF files to check against. The builders fill the encoder's specs from plain values and
 * return bytes, which a test writes to disk before it calls Export. The readers take a finished
 * file by name, decode it with libspng or giflib and copy what they find into plain structs, so no
 * library memory outlives the call. A file they can't decode throws with its name in the message,
 * which keeps a broken output from passing as an empty one.
 */
#include "ExportSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <gif_lib.h>
#include <memory>
#include <spng.h>
#include <stdexcept>
#include <sys/wait.h>

namespace export_testing {

// The arguments are joined on as they are, with no quoting added, so a caller whose file name
// needs quotes must put them into args.
TRun Export(const std::string& args) {
    return Shell(std::string(PIXMOOR_EXPORT_BIN) + " " + args);
}

namespace {

struct TSpngFree {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

// libspng returns 0 for success. Calls whose failure only means that an optional chunk is absent
// are tested directly instead of through here.
void CheckPng(int rc, const std::string& name) {
    if (rc != 0) throw std::runtime_error(name + ": " + spng_strerror(rc));
}

} // namespace

// The chunk list comes from walking the raw bytes, in file order with repeats kept; everything
// else comes from the decoder.
TPng ReadPng(const std::string& name) {
    const enc::TBytes bytes = testing_support::ReadAll(name);
    std::unique_ptr<spng_ctx, TSpngFree> ctx(spng_ctx_new(0));
    CheckPng(spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size()), name);
    // Must be set before the decoder reads past the header, since by default libspng drops chunks
    // it doesn't know, and grAb is one.
    CheckPng(spng_set_option(ctx.get(), SPNG_KEEP_UNKNOWN_CHUNKS, 1), name);
    spng_ihdr ihdr{};
    CheckPng(spng_get_ihdr(ctx.get(), &ihdr), name);
    TPng png;
    // Each chunk: 4 bytes of length, 4 of type, the data and 4 of CRC, after the 8-byte signature.
    for (std::size_t at = 8; at + 8 <= bytes.size();) {
        // PNG lengths are big-endian and count the data alone. A 13-byte IHDR at offset 8 has its
        // type at 12 to 15, and the next chunk starts at 8 + 12 + 13 = 33.
        const std::uint32_t length =
            std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
            std::uint32_t{bytes[at + 2]} << 8 | std::uint32_t{bytes[at + 3]};
        png.Chunks.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                bytes.begin() + static_cast<std::ptrdiff_t>(at + 8));
        at += 12 + std::size_t{length};
    }
    png.Width = ihdr.width;
    png.Height = ihdr.height;
    png.ColourType = ihdr.color_type;
    png.BitDepth = ihdr.bit_depth;
    spng_plte plte{};
    // A non-zero result here leaves Plte empty, as for an image that has no palette.
    if (spng_get_plte(ctx.get(), &plte) == 0)
        for (std::uint32_t i = 0; i < plte.n_entries; ++i)
            png.Plte.push_back({plte.entries[i].red, plte.entries[i].green, plte.entries[i].blue});
    spng_trns trns{};
    // Trns is set only when the chunk is there, so a test can tell a missing tRNS from one with no
    // palette alphas.
    if (spng_get_trns(ctx.get(), &trns) == 0)
        png.Trns.emplace(trns.type3_alpha, trns.type3_alpha + trns.n_type3_entries);
    std::size_t size = 0;
    // SPNG_FMT_PNG keeps the file's own colour type and depth, so an indexed image yields palette
    // indices, not colours. The same format must be given to both calls for the size to fit.
    CheckPng(spng_decoded_image_size(ctx.get(), SPNG_FMT_PNG, &size), name);
    png.Pixels.resize(size);
    CheckPng(spng_decode_image(ctx.get(), png.Pixels.data(), size, SPNG_FMT_PNG, 0), name);
    std::uint32_t count = 0;
    // The first call, with a null array, only asks for the count; failure means there are no such
    // chunks and the PNG is complete without Grab.
    if (spng_get_unknown_chunks(ctx.get(), nullptr, &count) != 0) return png;
    std::vector<spng_unknown_chunk> chunks(count);
    CheckPng(spng_get_unknown_chunks(ctx.get(), chunks.data(), &count), name);
    for (const spng_unknown_chunk& c : chunks) {
        if (std::memcmp(c.type, "grAb", 4) != 0 || c.length != 8) continue;
        const auto* d = static_cast<const std::uint8_t*>(c.data);
        // Reads a signed 32-bit big-endian number: the bytes FF FF FF FE give -2. The two offsets
        // are at bytes 0 and 4, hence the length check of 8 above.
        const auto be = [d](int i) {
            return static_cast<std::int32_t>(std::uint32_t{d[i]} << 24 | d[i + 1] << 16 |
                                             d[i + 2] << 8 | d[i + 3]);
        };
        png.Grab = {be(0), be(4)};
    }
    return png;
}

namespace {

struct TGifClose {
    void operator()(GifFileType* gif) const {
        int ignored = 0;
        DGifCloseFile(gif, &ignored);
    }
};

// giflib keeps an application block's name and its data as consecutive extension blocks, so the
// two are matched as a pair. The data is a 1 followed by a little-endian 16-bit repeat count,
// where 0 means endless; a finite count gives false.
bool IsLoopForever(const SavedImage& first) {
    for (int i = 0; i + 1 < first.ExtensionBlockCount; ++i) {
        const ExtensionBlock& app = first.ExtensionBlocks[i];
        const ExtensionBlock& data = first.ExtensionBlocks[i + 1];
        if (app.Function == APPLICATION_EXT_FUNC_CODE && app.ByteCount == 11 &&
            std::memcmp(app.Bytes, "NETSCAPE2.0", 11) == 0 && data.ByteCount == 3 &&
            data.Bytes[0] == 1 && data.Bytes[1] == 0 && data.Bytes[2] == 0)
            return true;
    }
    return false;
}

} // namespace

// Opening reads just the header; DGifSlurp then loads the frames and their extensions, which the
// rest relies on.
TGif ReadGif(const std::string& name) {
    int error = 0;
    std::unique_ptr<GifFileType, TGifClose> gif(DGifOpenFileName(name.c_str(), &error));
    if (!gif) throw std::runtime_error(name + ": " + GifErrorString(error));
    if (DGifSlurp(gif.get()) != GIF_OK)
        throw std::runtime_error(name + ": " + GifErrorString(gif->Error));
    TGif out;
    out.Width = gif->SWidth;
    out.Height = gif->SHeight;
    if (gif->SColorMap)
        for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
            const GifColorType c = gif->SColorMap->Colors[i];
            out.Colours.push_back({c.Red, c.Green, c.Blue});
        }
    // The loop block comes before the first frame in the file, so giflib attaches it to that
    // frame.
    if (gif->ImageCount > 0) out.LoopsForever = IsLoopForever(gif->SavedImages[0]);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        const GifImageDesc& d = image.ImageDesc;
        GraphicsControlBlock gcb{};
        // A frame with no graphics control block is an error, not a frame with default delay and
        // disposal.
        if (DGifSavedExtensionToGCB(gif.get(), i, &gcb) != GIF_OK)
            throw std::runtime_error(name + ": a frame without a control block");
        // RasterBits holds one palette index per byte, Width * Height of them, and is freed with
        // the GIF, so it is copied.
        out.Frames.push_back(
            {d.Left, d.Top, d.Width, d.Height,
             std::vector<std::uint8_t>(image.RasterBits, image.RasterBits + d.Width * d.Height),
             gcb.DelayTime, gcb.TransparentColor, gcb.DisposalMode});
    }
    return out;
}

// Colour i has all three channels equal to i, so a decoded colour value is also the index it came
// from.
std::vector<enc::TColour> GreyColours() {
    std::vector<enc::TColour> colours;
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        colours.push_back({v, v, v, 0});
    }
    return colours;
}

std::vector<TRgb> AsRgb(const std::vector<enc::TColour>& colours) {
    std::vector<TRgb> rgb;
    for (const enc::TColour& c : colours)
        rgb.push_back({c.Red, c.Green, c.Blue});
    return rgb;
}

// The shifts are stored as 16-bit two's complement: an xShift of -1 becomes 65535.
enc::TCellSpec RawCell(std::uint16_t width, std::uint16_t height, std::vector<std::uint8_t> pixels,
                       std::uint8_t transparent, int xShift, int yShift) {
    enc::TCellSpec cell;
    cell.Width = width;
    cell.Height = height;
    cell.Pixels = std::move(pixels);
    cell.Transparent = transparent;
    cell.XShift = static_cast<std::uint16_t>(xShift);
    cell.YShift = static_cast<std::uint16_t>(yShift);
    return cell;
}

enc::TBytes ViewOf(std::vector<enc::TLoopSpec> loops, const std::vector<enc::TColour>& colours) {
    enc::TViewSpec view;
    view.Loops = std::move(loops);
    view.Palette = enc::PaletteBlock(0, colours);
    return enc::EncodeView(view);
}

enc::TBytes PictureOf(std::vector<enc::TCellSpec> cells, const std::vector<enc::TColour>& colours) {
    enc::TPictureSpec picture;
    picture.Cells = std::move(cells);
    picture.Palette = enc::PaletteBlock(0, colours);
    return enc::EncodePicture(picture);
}

// Names are relative to the folder, so the results for two folders compare equal when their trees
// hold the same files with the same bytes. Directories themselves, even empty ones, are not
// listed.
std::vector<std::pair<std::string, enc::TBytes>> FilesUnder(const std::string& folder) {
    std::vector<std::pair<std::string, enc::TBytes>> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.emplace_back(std::filesystem::relative(entry.path(), folder).string(),
                               testing_support::ReadAll(entry.path().string()));
    // Directory iteration has no fixed order; sorting by name makes lists comparable.
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace export_testing
