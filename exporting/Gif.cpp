/*
 * Encodes decoded cells into an animated GIF held in memory, through giflib. EncodeAnimatedGif
 * first refuses what is too large, by pixel total and by canvas size, then opens an encoder whose
 * callback appends to a byte vector. The order of the calls is the order of the bytes: screen and
 * global palette, loop block, a control block and an image for each frame, and the trailer on
 * closing. Library error codes become exceptions in Fail, and unique_ptr owners free the library's
 * objects when one is thrown.
 */
#include "exporting/Gif.h"

#include "exporting/FileError.h"
#include "exporting/Texts.h"
#include "resources/ErrorTexts.h"

#include <algorithm>
#include <gif_lib.h>
#include <memory>
#include <stdexcept>
#include <string>

namespace exporting {

namespace {

// The largest canvas side a GIF can state.
constexpr std::int64_t kMaxGifSide = 65535;

// The GIF library is C: errors come back as codes and the file is closed by a call.
struct TGifClose {
    // Runs when an exception unwinds, since EncodeAnimatedGif closes by hand on success; the close
    // error is dropped because the first failure is already on its way.
    void operator()(GifFileType* gif) const {
        int ignored = 0;
        EGifCloseFile(gif, &ignored);
    }
};
using TGifFile = std::unique_ptr<GifFileType, TGifClose>;

struct TMapFree {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

[[noreturn]] void Fail(int code) {
    const char* text = GifErrorString(code);
    throw EExportError(std::string("GIF encoding failed: ") + (text ? text : "unknown"));
}

void Check(GifFileType* gif, int rc) {
    if (rc == GIF_ERROR) Fail(gif->Error);
}

// Called from C code: no exception may leave it; writing fewer bytes than asked is the error.
int AppendBytes(GifFileType* gif, const GifByteType* bytes, int length) {
    auto& out = *static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    try {
        out.insert(out.end(), bytes, bytes + length);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return length;
}

void PutScreen(GifFileType* gif, int width, int height, int background,
               const res::TPalette& palette) {
    std::unique_ptr<ColorMapObject, TMapFree> map(GifMakeMapObject(256, nullptr));
    if (!map) throw std::bad_alloc();
    for (std::size_t i = 0; i < 256; ++i)
        map->Colors[i] = {palette[i].Red, palette[i].Green, palette[i].Blue};
    // Must come before the screen descriptor, which writes the version stamp; the extension blocks
    // that follow need GIF89a.
    EGifSetGifVersion(gif, true);
    Check(gif, EGifPutScreenDesc(gif, width, height, 8, background, map.get()));
}

// The NETSCAPE2.0 application block with a loop count of 0: play forever.
void PutLoopForever(GifFileType* gif) {
    static const char kName[] = "NETSCAPE2.0";
    static const GifByteType kLoops[] = {1, 0, 0};
    Check(gif, EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE));
    // 11 is the length of the name without its closing zero.
    Check(gif, EGifPutExtensionBlock(gif, 11, kName));
    Check(gif, EGifPutExtensionBlock(gif, sizeof kLoops, kLoops));
    Check(gif, EGifPutExtensionTrailer(gif));
}

// A control block applies to the image that follows it, so PutFrame calls this just before
// PutImage.
void PutControl(GifFileType* gif, int delayCs, int transparent) {
    const GraphicsControlBlock gcb{DISPOSE_BACKGROUND, false, delayCs, transparent};
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    Check(gif, EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, sizeof ext, ext));
}

void PutImage(GifFileType* gif, res::TCellPlace at, const res::TCellImage& image) {
    Check(gif, EGifPutImageDesc(gif, at.Left, at.Top, image.Width, image.Height, false, nullptr));
    for (int y = 0; y < image.Height; ++y)
        Check(gif, EGifPutLine(gif, image.Pixels.get() + std::size_t(y) * std::size_t(image.Width),
                               image.Width));
}

// One frame: an empty cell becomes a single transparent pixel, so that it still takes its turn.
void PutFrame(GifFileType* gif, const res::TDecodedCell& frame, res::TCellPlace at,
              const TGifSettings& settings) {
    // Rounds to the nearest hundredth: 104 ms gives 10, 105 ms gives 11, and kMaxDelayMs gives
    // 65535, the most that 16 bits hold.
    const int delayCs = (settings.DelayMs + 5) / 10;
    if (frame.Image.Empty()) {
        res::TCellImage dot(1, 1, 1);
        dot.Pixels[0] = 0;
        // Index 0 is keyed here whatever settings.Transparent says, or the dot would show.
        PutControl(gif, delayCs, 0);
        PutImage(gif, {0, 0}, dot);
        return;
    }
    PutControl(gif, delayCs,
               settings.Transparent ? frame.Record.Transparent : NO_TRANSPARENT_COLOR);
    WithScale(frame.Image, settings.Scale, settings.MaxPixels, [&](const res::TCellImage& image) {
        PutImage(gif, {at.Left * settings.Scale, at.Top * settings.Scale}, image);
    });
}

void RequireGifSize(std::int64_t width, std::int64_t height) {
    if (width <= kMaxGifSide && height <= kMaxGifSide) return;
    throw EExportError(res::SizeText(kTooLargeForGif, static_cast<std::uint64_t>(width),
                                     static_cast<std::uint64_t>(height)));
}

} // namespace

void RequireGifCanvas(const res::TLoopCanvas& canvas) {
    RequireGifSize(canvas.Width, canvas.Height);
}

std::vector<std::uint8_t> EncodeAnimatedGif(const std::vector<res::TDecodedCell>& frames,
                                            const res::TPalette& palette,
                                            const TGifSettings& settings) {
    if (frames.empty()) throw EExportError(kNoCellsToAnimate);
    RequireWritten(ScaledPixels(frames, settings.Scale), settings.MaxPixels, kAnimation);
    const res::TLoopCanvas canvas = res::PlaceOnCanvas(frames);
    RequireGifCanvas(canvas);
    // Scaling can push a canvas that passed the check over the limit: 40000 wide at scale 2 is
    // 80000. The 64-bit products are checked before they are cast to int.
    const std::int64_t width = std::int64_t{canvas.Width} * settings.Scale;
    const std::int64_t height = std::int64_t{canvas.Height} * settings.Scale;
    RequireGifSize(width, height);

    // Declared before gif so that it is destroyed after it: closing the encoder during an
    // exception still appends here through the callback.
    std::vector<std::uint8_t> out;
    int error = 0;
    TGifFile gif(EGifOpen(&out, AppendBytes, &error));
    if (!gif) Fail(error);
    const int background = settings.Transparent ? frames.front().Record.Transparent : 0;
    PutScreen(gif.get(), static_cast<int>(width), static_cast<int>(height), background, palette);
    PutLoopForever(gif.get());
    for (std::size_t i = 0; i < frames.size(); ++i)
        PutFrame(gif.get(), frames[i], canvas.Places[i], settings);
    // Closing writes the trailer and can fail, so it is checked here; release keeps the deleter
    // from closing a second time.
    if (EGifCloseFile(gif.release(), &error) == GIF_ERROR) Fail(error);
    return out;
}

} // namespace exporting
