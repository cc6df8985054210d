/*
 * Plays a GIF held in memory and gives back one cut image per frame. ReadGifCells opens the data
 * through ReadBytes, then goes record by record: an extension may set the TControl for the next
 * image, and an image is painted over a canvas the frames share, cut at the caller's rectangle and
 * then disposed of as its control asks. That order matters, since disposal shapes what the next
 * frame is painted on, not the cell just cut. Errors of giflib surface as EInputError by way of
 * Check and Fail.
 */
#include "importing/GifIn.h"

#include "importing/Texts.h"

#include <algorithm>
#include <cstring>
#include <gif_lib.h>
#include <memory>

namespace imp {

namespace {

// The close code is dropped: this also runs while an exception unwinds the stack, where a second
// one must not be thrown.
struct TGifClose {
    void operator()(GifFileType* gif) const {
        int ignored = 0;
        DGifCloseFile(gif, &ignored);
    }
};
using TGifFile = std::unique_ptr<GifFileType, TGifClose>;

// Reached from giflib through UserData. At does not pass Bytes.size(), which keeps the subtraction
// in ReadBytes from wrapping.
struct TSource {
    std::span<const std::uint8_t> Bytes;
    std::size_t At = 0;
};

// Called from C code: hands out what is left of the file, no more.
int ReadBytes(GifFileType* gif, GifByteType* to, int length) {
    auto& source = *static_cast<TSource*>(gif->UserData);
    // A negative length counts as 0, since the cast would turn it into a huge size. With 10 bytes,
    // At at 8 and a length of 5, n is 2; giflib takes the short count as a failed read.
    const std::size_t n =
        std::min(static_cast<std::size_t>(std::max(length, 0)), source.Bytes.size() - source.At);
    std::memcpy(to, source.Bytes.data() + source.At, n);
    source.At += n;
    return static_cast<int>(n);
}

[[noreturn]] void Fail(int code) {
    const char* text = GifErrorString(code);
    throw EInputError(GifErrorText(text ? text : "unknown error"));
}

// Needs an open file, as the reason is read from gif->Error; a failed DGifOpen goes to Fail with
// its own code instead.
void Check(GifFileType* gif, int rc) {
    if (rc == GIF_ERROR) Fail(gif->Error);
}

// Painted pixels hold an index of the global table, kLocal where a local table gave the colour
// (kept in Colours), kUnpainted where nothing was painted.
constexpr std::uint16_t kLocal = 256, kUnpainted = 257;

// Index and Colours run in parallel, row by row: at width 10, pixel (3, 2) is element 23.
// PaintFrame fills both, so Cut can give colours for a cell that mixes pixels of the global and of
// a local table.
struct TCanvas {
    int Width = 0, Height = 0;
    std::vector<std::uint16_t> Index;
    std::vector<TRgba> Colours;
    std::size_t At(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(Width) +
               static_cast<std::size_t>(x);
    }
};

struct TControl {
    int Disposal = DISPOSAL_UNSPECIFIED;
    int Transparent = NO_TRANSPARENT_COLOR;
};

std::vector<TRgba> ColoursOf(const ColorMapObject* map) {
    // Filled up to 256 entries, so that whatever 8-bit value a pixel holds finds a colour; without
    // a table they stay opaque black.
    std::vector<TRgba> colours(256, TRgba{0, 0, 0, 255});
    if (!map) return colours;
    for (int i = 0; i < map->ColorCount && i < 256; ++i)
        colours[static_cast<std::size_t>(i)] = {map->Colors[i].Red, map->Colors[i].Green,
                                                map->Colors[i].Blue, 255};
    return colours;
}

// The rows of an interlaced frame come in four passes.
std::vector<int> RowOrder(int height, bool interlaced) {
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(height));
    if (!interlaced) {
        for (int y = 0; y < height; ++y)
            rows.push_back(y);
        return rows;
    }
    // For a height of 10 the passes give rows 0 8, then 4, then 2 6, then 1 3 5 7 9.
    static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = kStart[pass]; y < height; y += kStep[pass])
            rows.push_back(y);
    return rows;
}

// Resets Index and leaves the old Colours, which Cut passes over where the index is kUnpainted.
void ClearRect(TCanvas& canvas, const GifImageDesc& d) {
    for (int y = std::max(d.Top, 0); y < std::min(d.Top + d.Height, canvas.Height); ++y)
        for (int x = std::max(d.Left, 0); x < std::min(d.Left + d.Width, canvas.Width); ++x)
            canvas.Index[canvas.At(x, y)] = kUnpainted;
}

// Reads one frame's pixels and paints them, clipped to the canvas; the transparent index is not
// painted.
void PaintFrame(GifFileType* gif, TCanvas& canvas, const TControl& control,
                const std::vector<TRgba>& global) {
    const GifImageDesc& d = gif->Image;
    const bool local = d.ColorMap != nullptr;
    const std::vector<TRgba> colours = local ? ColoursOf(d.ColorMap) : global;
    std::vector<GifPixelType> line(static_cast<std::size_t>(d.Width));
    for (const int row : RowOrder(d.Height, d.Interlace)) {
        // giflib hands out rows in stored order, so a row off the canvas must still be read before
        // it is skipped; otherwise the rows after it would get its pixels.
        Check(gif, DGifGetLine(gif, line.data(), d.Width));
        const int y = d.Top + row;
        if (y < 0 || y >= canvas.Height) continue;
        for (int i = 0; i < d.Width; ++i) {
            const int x = d.Left + i;
            const GifPixelType value = line[static_cast<std::size_t>(i)];
            // NO_TRANSPARENT_COLOR is negative, so it matches no pixel value and the frame is
            // painted whole.
            if (x < 0 || x >= canvas.Width || value == control.Transparent) continue;
            const std::size_t at = canvas.At(x, y);
            canvas.Index[at] = local ? kLocal : value;
            canvas.Colours[at] = colours[value];
        }
    }
}

// Looks at the rectangle twice: a single pixel from a local table turns the whole cell into
// colours, as its index means nothing in the global table. There is no clipping here, so r must
// lie inside the canvas.
TInputImage Cut(const TCanvas& canvas, const TRect& r, const std::vector<TRgba>& global) {
    TInputImage cell;
    cell.Width = r.Width;
    cell.Height = r.Height;
    bool local = false;
    for (int y = r.Y; y < r.Y + r.Height; ++y)
        for (int x = r.X; x < r.X + r.Width; ++x)
            local = local || canvas.Index[canvas.At(x, y)] == kLocal;
    cell.Indexed = !local;
    if (cell.Indexed) cell.Palette = global;
    cell.Clear.reserve(cell.PixelCount());
    for (int y = r.Y; y < r.Y + r.Height; ++y)
        for (int x = r.X; x < r.X + r.Width; ++x) {
            const std::size_t at = canvas.At(x, y);
            const bool unpainted = canvas.Index[at] == kUnpainted;
            cell.Clear.push_back(unpainted ? 1 : 0);
            // Unpainted pixels get a filler value that Clear overrules. The cast keeps the index
            // whole: kLocal cannot occur in an indexed cell and kUnpainted is handled before it.
            if (cell.Indexed)
                cell.Indices.push_back(unpainted ? 0 : static_cast<std::uint8_t>(canvas.Index[at]));
            else
                cell.Colours.push_back(unpainted ? TRgba{0, 0, 0, 0} : canvas.Colours[at]);
        }
    return cell;
}

TControl ReadExtension(GifFileType* gif, TControl control) {
    int code = 0;
    GifByteType* block = nullptr;
    Check(gif, DGifGetExtension(gif, &code, &block));
    // The first byte of a block is its length, the data follows. The blocks are read to the end,
    // where giflib gives null, so that the next record can be found; other kinds of extension
    // leave control as it came.
    while (block != nullptr) {
        if (code == GRAPHICS_EXT_FUNC_CODE && block[0] == 4) {
            GraphicsControlBlock gcb{};
            Check(gif, DGifExtensionToGCB(block[0], block + 1, &gcb));
            control = {gcb.DisposalMode, gcb.TransparentColor};
        }
        Check(gif, DGifGetExtensionNext(gif, &block));
    }
    return control;
}

} // namespace

std::vector<TInputImage> ReadGifCells(std::span<const std::uint8_t> file, std::uint64_t maxPixels,
                                      const TCellRectOf& rectOf) {
    // Declared before gif so that it outlives it: giflib keeps the pointer.
    TSource source{file};
    int error = 0;
    TGifFile gif(DGifOpen(&source, ReadBytes, &error));
    if (!gif) Fail(error);
    TCanvas canvas{gif->SWidth, gif->SHeight, {}, {}};
    RequirePixels(static_cast<std::uint64_t>(canvas.Width),
                  static_cast<std::uint64_t>(canvas.Height), maxPixels);
    canvas.Index.assign(static_cast<std::size_t>(canvas.Width) *
                            static_cast<std::size_t>(canvas.Height),
                        kUnpainted);
    canvas.Colours.resize(canvas.Index.size());
    const std::vector<TRgba> global = ColoursOf(gif->SColorMap);
    std::vector<TInputImage> cells;
    std::uint64_t framePixels = 0, cutPixels = 0;
    TControl control;
    for (GifRecordType type = UNDEFINED_RECORD_TYPE; type != TERMINATE_RECORD_TYPE;) {
        Check(gif.get(), DGifGetRecordType(gif.get(), &type));
        if (type == EXTENSION_RECORD_TYPE) control = ReadExtension(gif.get(), control);
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        Check(gif.get(), DGifGetImageDesc(gif.get()));
        const GifImageDesc desc = gif->Image;
        // The frames' data is inflated, and their cells cut, only within the limit in all.
        const TRect r = rectOf(static_cast<int>(cells.size()), canvas.Width, canvas.Height);
        // Counts whole frames, parts off the canvas included, because their rows are decoded too.
        // With a limit of 1000, three frames of 20 x 20 reach 1200 and the third is refused before
        // its pixels are read.
        framePixels += std::uint64_t{desc.Width > 0 ? static_cast<std::uint64_t>(desc.Width) : 0} *
                       static_cast<std::uint64_t>(std::max(desc.Height, 0));
        cutPixels += static_cast<std::uint64_t>(r.Width) * static_cast<std::uint64_t>(r.Height);
        if (std::max(framePixels, cutPixels) > maxPixels)
            throw EInputError(FramesTooLargeText(std::max(framePixels, cutPixels), maxPixels));
        // Must be taken before painting; the copy is made just for frames that ask to be undone.
        const TCanvas before = control.Disposal == DISPOSE_PREVIOUS ? canvas : TCanvas{};
        PaintFrame(gif.get(), canvas, control, global);
        cells.push_back(Cut(canvas, r, global));
        if (control.Disposal == DISPOSE_BACKGROUND) ClearRect(canvas, desc);
        if (control.Disposal == DISPOSE_PREVIOUS) canvas = before;
        // A control holds for one image; the next starts from the defaults unless it has its own.
        control = {};
    }
    if (cells.empty()) throw EInputError(kGifNoFrames);
    return cells;
}

} // namespace imp
