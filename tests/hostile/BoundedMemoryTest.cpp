// Whatever a file says, decoding it allocates no more than the file's own bytes, the one cell
// being shown (refused before allocation above the cell limit) with its bitmap and the bytes
// written out, and a small constant. One test per rule; the allocations are counted by the
// replaced operator new.

#include "AllocationCounter.h"
#include "TestFiles.h"
#include "exporting/Description.h"
#include "exporting/Export.h"
#include "exporting/Folder.h"
#include "exporting/Run.h"
#include "resources/ResourceOutline.h"
#include "resources/ResourceState.h"
#include "resources/RunLength.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <thread>

using alloc_count::PeakDuring;
using namespace res;
using testing_support::CountingCell;
using testing_support::ErrorOf;
using testing_support::TTempDir;

namespace {

// What any step may allocate besides the file and the cell: error texts, names, small records.
constexpr std::size_t kSmall = 16 * 1024;

const char* const kCellOutside = "Cell record lies outside the file data";
const char* const kLoopOutside = "Loop record lies outside the file data";

void Put16(enc::TBytes& b, std::size_t at, std::uint16_t v) {
    b.at(at) = static_cast<std::uint8_t>(v);
    b.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
}

void Put32(enc::TBytes& b, std::size_t at, std::uint32_t v) {
    Put16(b, at, static_cast<std::uint16_t>(v));
    Put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

std::uint32_t Get32(const enc::TBytes& b, std::size_t at) {
    return std::uint32_t{b.at(at)} | std::uint32_t{b.at(at + 1)} << 8 |
           std::uint32_t{b.at(at + 2)} << 16 | std::uint32_t{b.at(at + 3)} << 24;
}

// The most a cell of width x height may hold: its pixels and the decoders' slack, as the
// allocator rounds it.
std::size_t CellBytes(std::size_t width, std::size_t height) {
    return width * height + TCellImage::kCellSlack + 64;
}

TCellImage Decode(TResourceState& s, const TViewCell& cell) {
    TCellImage image = s.NewCellImage(cell.Width, cell.Height);
    s.DecodeViewCell(cell, image);
    return image;
}

enc::TBytes Pixels(const TCellImage& image) {
    const auto span = image.PixelSpan();
    return {span.begin(), span.end()};
}

TPalette Filled(std::uint8_t v) {
    TPalette p;
    p.fill({v, v, v, v});
    return p;
}

bool SamePalette(const TPalette& a, const TPalette& b) {
    return std::equal(a.begin(), a.end(), b.begin(), [](const TPalEntry& x, const TPalEntry& y) {
        return x.Flag == y.Flag && x.Red == y.Red && x.Green == y.Green && x.Blue == y.Blue;
    });
}

exporting::TExportOptions ExportOf(const std::string& resource, const std::string& output) {
    exporting::TExportOptions o;
    o.Resource = resource;
    o.Output = output;
    o.Info = output.empty();
    return o;
}

} // namespace

// A 65535 x 65535 cell (4 GiB of pixels) is refused with its text before anything is allocated
// for it, whether raw, run-length or in a picture, and the exporter holds no more than the file.
TEST(BoundedMemory, HugeCellIsRefusedBeforeAllocating) {
    TTempDir dir;
    enc::TCellSpec raw;
    raw.Width = raw.Height = 65535;
    enc::TCellSpec runLength = raw;
    runLength.Compression = 0x0A;
    runLength.Streams = enc::TRunLengthStreams{{0xFF}, {}, {}, {}};
    enc::TViewSpec view;
    view.Loops = {{0, 0, {raw, runLength}}};
    enc::TPictureSpec picture;
    picture.Cells = {raw};
    const std::string viewName = dir.Write("huge.v56", enc::EncodeView(view));
    const std::string pictureName = dir.Write("huge.p56", enc::EncodePicture(picture));
    const std::string text = "Cell too large to show (65535 \u00d7 65535)";

    for (int cell = 0; cell < 2; ++cell) {
        TResourceState s;
        s.LoadViewFile(viewName, false);
        const TViewCell record = *s.SelectViewCell(0, cell);
        EXPECT_LT(PeakDuring([&] { EXPECT_EQ(ErrorOf([&] { Decode(s, record); }), text); }),
                  kSmall);
    }
    TResourceState s;
    s.LoadPictureFile(pictureName, false);
    const TPicCell record = *s.SelectPictureCell(0);
    EXPECT_LT(PeakDuring([&] {
                  EXPECT_EQ(ErrorOf([&] { s.NewCellImage(record.Width, record.Height); }), text);
              }),
              kSmall);

    for (const std::string& name : {viewName, pictureName}) {
        exporting::TExportOptions options = ExportOf(name, dir.Join("out.bmp"));
        options.Cell = 1;
        std::ostringstream out, err;
        const std::size_t peak =
            PeakDuring([&] { EXPECT_EQ(exporting::RunExport(options, out, err), 1); });
        EXPECT_EQ(err.str(), "pixmoor-export: " + name + ": " + text + "\n");
        EXPECT_LT(peak, testing_support::ReadAll(name).size() + kSmall);
    }
}

// The largest cell the limit allows costs the file and at most three blocks of the cell's size:
// its pixels and its bitmap, with room for one copy more; one pixel more is refused and costs
// nothing. The
// cell's streams are missing, so all of it is index 0.
TEST(BoundedMemory, CellAtTheLimitCostsItsPixelsAndItsBitmap) {
    TTempDir dir;
    enc::TCellSpec cell;
    cell.Width = 1024;
    cell.Height = 1024;
    cell.Compression = 0x0A;
    cell.Streams = enc::TRunLengthStreams{};
    enc::TViewSpec view;
    view.Loops = {{0, 0, {cell}}};
    const enc::TBytes file = enc::EncodeView(view);
    const std::string name = dir.Write("limit.v56", file);
    const std::size_t bitmap = 1078 + 1024 * 1024;
    struct Case {
        std::uint64_t limit;
        int status;
        std::size_t bound;
    };
    const Case cases[] = {
        {1024 * 1024, 0, file.size() + CellBytes(1024, 1024) + 2 * bitmap + kSmall},
        {1024 * 1024 - 1, 1, file.size() + kSmall},
    };
    for (const Case& c : cases) {
        exporting::TExportOptions options = ExportOf(name, dir.Join("out.bmp"));
        options.MaxPixels = c.limit;
        std::ostringstream out, err;
        const std::size_t peak =
            PeakDuring([&] { EXPECT_EQ(exporting::RunExport(options, out, err), c.status); });
        EXPECT_LT(peak, c.bound) << c.limit << err.str();
    }
}

// Rows that cross many different stretches of control bytes that write nothing: the decoder
// keeps no more beside the cell than RunLengthIndexBytes says (1 MiB and a quarter of the
// pixels), whether the rows share the stretches or each has its own, long or short.
TEST(BoundedMemory, RunLengthDecoderKeepsLittleBesideTheCell) {
    struct Case {
        std::uint16_t width, height;
        std::uint32_t stretch, rowStep;
    };
    const Case cases[] = {{512, 512, 64, 512}, {512, 512, 200, 512}, {1024, 1024, 63, 1}};
    for (const Case& c : cases) {
        TResourceState s;
        s.LoadViewBytes(enc::MidStretchView(c.width, c.height, 7, c.stretch, c.rowStep), false);
        const TViewCell cell = *s.SelectViewCell(0, 0);
        TCellImage image = s.NewCellImage(cell.Width, cell.Height);
        const std::size_t peak = PeakDuring([&] { s.DecodeViewCell(cell, image); });
        EXPECT_LE(peak, RunLengthIndexBytes(image.PixelCount())) << c.stretch << " " << c.rowStep;
        EXPECT_EQ(image.MissingPixels, 0u);
    }
}

// A palette count of 65535 writes what the data holds up to index 255 and allocates nothing
// for the colours it announces: embedded blocks of either record size and palette files of
// either format.
TEST(BoundedMemory, PaletteCountOf65535) {
    TTempDir dir;
    const std::vector<enc::TColour> three = {{10, 11, 12, 1}, {20, 21, 22, 2}, {30, 31, 32, 3}};
    for (const bool fourByte : {true, false}) {
        enc::TViewSpec v;
        v.Palette = enc::PaletteBlock(0, three);
        v.Palette->FourByte = fourByte;
        v.Palette->Count = 65535;
        TResourceState s;
        s.LoadViewFile(dir.Write("v.v56", enc::EncodeView(v)), false);
        s.Palette = Filled(0xEE);
        EXPECT_EQ(PeakDuring([&] { s.ApplyEmbeddedPalette(); }), 0u);
        EXPECT_EQ(s.Palette[2].Blue, 32) << fourByte;
        for (std::size_t i = 3; i < 256; ++i)
            EXPECT_EQ(s.Palette[i].Red, 0xEE) << fourByte << i;
    }
    for (const bool threeByte : {true, false}) {
        const std::string name =
            dir.Write("p.pal", enc::EncodePalFile(0, three, threeByte, 0, 65535));
        TResourceState s;
        s.Palette = Filled(0xEE);
        EXPECT_LT(PeakDuring([&] { s.LoadPalFile(name); }), kSmall);
        EXPECT_EQ(s.Palette[2].Blue, 32) << threeByte;
        for (std::size_t i = 3; i < 256; ++i)
            EXPECT_EQ(s.Palette[i].Red, 0xEE) << threeByte << i;
    }
}

// Every stored offset set to 0xFFFFFFFF: records it leads to are an error, pixels and streams
// it leads to are missing (index 0), a palette block it leads to writes nothing. Offsets are
// added in 64 bits, so A + a row table entry of 0xFFFFFFFF does not wrap back into the data.
TEST(BoundedMemory, OffsetsOf0xFFFFFFFF) {
    TTempDir dir;
    const enc::TCellSpec rows = CountingCell(6, 3, 0x0A, true);
    enc::TViewSpec v;
    v.Loops = {{0, 0, {rows, CountingCell(5, 2), CountingCell(4, 2, 0x8A)}}};
    v.Palette = enc::PaletteBlock(0, {{1, 2, 3, 4}});
    const enc::TBytes view = enc::EncodeView(v);
    const std::size_t cells = Get32(view, 18 + 12);
    const std::size_t rowTable = Get32(view, cells + 32);
    enc::TPictureSpec p;
    p.Cells = {CountingCell(3, 3)};
    p.Palette = enc::PaletteBlock(0, {{1, 2, 3, 4}});
    const enc::TBytes picture = enc::EncodePicture(p);

    const enc::TBytes zeros6x3(18, 0), zeros5x2(10, 0), zeros4x2(8, 0);
    enc::TBytes firstRowMissing = rows.Pixels;
    std::fill(firstRowMissing.begin(), firstRowMissing.begin() + 6, 0);
    struct Case {
        const char* what;
        bool isView;
        std::size_t at;
        int cell;
        const char* error;    // from selecting the cell
        enc::TBytes expected; // the decoded pixels
    };
    const Case cases[] = {
        {"loop's cell table", true, 18 + 12, 0, kCellOutside, {}},
        {"offset A, row table", true, cells + 24, 0, "", zeros6x3},
        {"offset B, row table", true, cells + 28, 0, "", zeros6x3},
        {"offset C", true, cells + 32, 0, "", zeros6x3},
        {"row 0's control entry", true, rowTable, 0, "", firstRowMissing},
        {"row 0's literal entry", true, rowTable + 4 * 3, 0, "", firstRowMissing},
        {"offset A, raw", true, cells + 36 + 24, 1, "", zeros5x2},
        {"offset A, no row table", true, cells + 72 + 24, 2, "", zeros4x2},
        {"offset B, no row table", true, cells + 72 + 28, 2, "", zeros4x2},
        {"picture pixels", false, 14 + 24, 0, "", enc::TBytes(9, 0)},
    };
    for (const Case& c : cases) {
        enc::TBytes file = c.isView ? view : picture;
        Put32(file, c.at, 0xFFFFFFFF);
        TResourceState s;
        std::optional<TCellImage> image;
        const std::string error = ErrorOf([&] {
            if (c.isView) {
                s.LoadViewFile(dir.Write("v.v56", file), false);
                const TViewCell cell = *s.SelectViewCell(0, c.cell);
                const std::size_t peak = PeakDuring([&] { image.emplace(Decode(s, cell)); });
                EXPECT_LT(peak, CellBytes(cell.Width, cell.Height)) << c.what;
                return;
            }
            s.LoadPictureFile(dir.Write("p.p56", file), false);
            const TPicCell cell = *s.SelectPictureCell(c.cell);
            image.emplace(s.NewCellImage(cell.Width, cell.Height));
            s.CopyPictureCell(cell, *image);
        });
        EXPECT_EQ(error, c.error) << c.what;
        if (image) {
            EXPECT_EQ(Pixels(*image), c.expected) << c.what;
        }
    }

    // The palette block's offset, in a view (header offset 8) and a picture (offset 6).
    for (const auto& [bytes, at] : {std::pair{view, 8}, std::pair{picture, 6}}) {
        enc::TBytes file = bytes;
        Put32(file, static_cast<std::size_t>(at), 0xFFFFFFFF);
        TResourceState s;
        if (at == 8)
            s.LoadViewFile(dir.Write("v.v56", file), false);
        else
            s.LoadPictureFile(dir.Write("p.p56", file), false);
        s.Palette = Filled(0xEE);
        EXPECT_EQ(PeakDuring([&] { s.ApplyEmbeddedPalette(); }), 0u);
        EXPECT_TRUE(SamePalette(s.Palette, Filled(0xEE))) << at;
    }
}

// A loop table (or a picture's cell table) that starts past the end of the data: the header
// still reads, every record read is an error with its text, in the viewer's calls and in the
// exporter's info alike.
TEST(BoundedMemory, LoopTablePastTheEnd) {
    TTempDir dir;
    enc::TViewSpec v;
    v.Loops = {{0, 0, {CountingCell(2, 2)}}};
    const enc::TBytes view = enc::EncodeView(v);
    enc::TPictureSpec p;
    p.Cells = {CountingCell(2, 2)};
    const enc::TBytes picture = enc::EncodePicture(p);
    struct Case {
        bool isView;
        std::uint16_t table; // the header's table offset (a view's loop table starts 2 on)
        const char* error;
    };
    const Case cases[] = {
        {true, 0xFFFF, kLoopOutside},
        {true, static_cast<std::uint16_t>(view.size() - 2), kLoopOutside},
        {true, static_cast<std::uint16_t>(view.size() - 17), kLoopOutside}, // one byte short
        {false, 0xFFFF, kCellOutside},
        {false, static_cast<std::uint16_t>(picture.size()), kCellOutside},
        {false, static_cast<std::uint16_t>(picture.size() - 41), kCellOutside},
    };
    for (const Case& c : cases) {
        enc::TBytes file = c.isView ? view : picture;
        Put16(file, 0, c.table);
        const std::string name = dir.Write(c.isView ? "v.v56" : "p.p56", file);
        TResourceState s;
        if (c.isView) {
            s.LoadViewFile(name, false);
            EXPECT_EQ(s.LoopCount(), 1);
            EXPECT_EQ(ErrorOf([&] { s.ReadViewLoop(0); }), c.error);
            EXPECT_EQ(ErrorOf([&] { s.SelectViewCell(0, 0); }), c.error);
        } else {
            s.LoadPictureFile(name, false);
            EXPECT_EQ(s.PictureCellCount(), 1);
            EXPECT_EQ(ErrorOf([&] { s.SelectPictureCell(0); }), c.error);
        }
        // --info lists the record it cannot read with its error; strict, that fails the file.
        std::ostringstream out, err, strictOut, strictErr;
        exporting::TExportOptions strict = ExportOf(name, "");
        strict.Strict = true;
        const std::size_t peak = PeakDuring([&] {
            EXPECT_EQ(exporting::RunExport(ExportOf(name, ""), out, err), 0);
            EXPECT_EQ(exporting::RunExport(strict, strictOut, strictErr), 1);
        });
        EXPECT_NE(out.str().find(std::string("{\"error\":\"") + c.error + "\"}"), std::string::npos)
            << out.str();
        EXPECT_EQ(strictErr.str(), "pixmoor-export: " + name + ": " + c.error + "\n");
        EXPECT_LT(peak, file.size() + kSmall) << c.table;
    }
}

namespace {

// Everything the viewer and the exporter read from a loaded resource, each step ending in an
// error of the resource's data or working: header, loops, every cell record, every cell's
// pixels and bitmap, the palette block.
void ReadEverything(TResourceState& s) {
    auto step = [](auto&& action) {
        try {
            action();
        } catch (const EResourceError&) {
        }
    };
    step([&] { s.ApplyEmbeddedPalette(); });
    auto show = [&](std::uint16_t width, std::uint16_t height, auto&& fill) {
        TCellImage image = s.NewCellImage(width, height);
        fill(image);
        s.AssembleBitmap(image, s.BuildColourTable());
    };
    if (s.Kind == lkView) {
        step([&] { s.ReadViewHeader(); });
        for (int l = 0; l < s.LoopCount(); ++l)
            step([&] {
                for (int c = 0; c < s.ReadViewLoop(l).Cells; ++c) {
                    const TViewCell cell = *s.SelectViewCell(l, c);
                    show(cell.Width, cell.Height,
                         [&](TCellImage& i) { s.DecodeViewCell(cell, i); });
                }
            });
        return;
    }
    step([&] { s.ReadPicHeader(); });
    for (int c = 0; c < s.PictureCellCount(); ++c)
        step([&] {
            const TPicCell cell = *s.SelectPictureCell(c);
            show(cell.Width, cell.Height, [&](TCellImage& i) { s.CopyPictureCell(cell, i); });
        });
}

} // namespace

// Files of 0 to 13 bytes, with and without the standalone prefix: each either loads or is
// refused with the text of what lies outside, and whatever loaded reads without leaving its
// data. The bytes are all fill: byte 3 of a standalone view decides where its data starts
// (0x00: at 26, 0xE6: at 0, 0xE5: at -1).
TEST(BoundedMemory, FilesOf0To13Bytes) {
    TTempDir dir;
    const std::string prefix = "Standalone prefix lies outside the file";
    const std::string pictureHeader = "Picture header lies outside the file data";
    const std::string viewHeader = "View header lies outside the file data";
    struct Case {
        bool isView;
        bool standalone;
        std::uint8_t fill;
        std::size_t prefixUpTo; // sizes below this are refused for the prefix
        std::size_t loadsFrom;  // sizes from this on load; between the two, the header is short
    };
    const Case cases[] = {
        {false, false, 0x00, 0, 10}, {false, false, 0xFF, 0, 10}, {false, true, 0x00, 4, 14},
        {true, false, 0x00, 0, 12},  {true, false, 0xE6, 0, 12},  {true, true, 0x00, 14, 14},
        {true, true, 0xE6, 4, 12},   {true, true, 0xE5, 14, 14},
    };
    for (const Case& c : cases) {
        for (std::size_t size = 0; size <= 13; ++size) {
            const std::string name = dir.Write("short", enc::TBytes(size, c.fill));
            TResourceState s;
            const std::size_t peak = PeakDuring([&] {
                const std::string error = ErrorOf([&] {
                    if (c.isView)
                        s.LoadViewFile(name, c.standalone);
                    else
                        s.LoadPictureFile(name, c.standalone);
                });
                const std::string expected = size < c.prefixUpTo   ? prefix
                                             : size >= c.loadsFrom ? ""
                                             : c.isView            ? viewHeader
                                                                   : pictureHeader;
                EXPECT_EQ(error, expected) << c.isView << c.standalone << int(c.fill) << size;
                if (error.empty()) ReadEverything(s);
            });
            EXPECT_LT(peak, size + kSmall);
        }
    }
}

// A view of 255 loops of 255 cells, every loop record and every cell record being the same bytes:
// reading all 65025 records allocates nothing, and showing every cell holds one cell and one
// bitmap at a time, however many cells have been shown.
TEST(BoundedMemory, ManyLoopsOfManyCellsSharingTheirBytes) {
    TTempDir dir;
    enc::TViewSpec v;
    v.LoopRecordSize = 0;
    v.CellRecordSize = 0;
    const enc::TCellSpec shared = CountingCell(16, 16, 0x0A, true);
    v.Loops = {{0, 0, {shared}}};
    enc::TBytes file = enc::EncodeView(v);
    file[2] = 255;      // loops
    file[18 + 2] = 255; // cells of the (one) loop record
    const std::string name = dir.Write("many.v56", file);
    TResourceState s;
    s.LoadViewFile(name, false);

    int records = 0;
    EXPECT_EQ(PeakDuring([&] {
                  for (int l = 0; l < s.LoopCount(); ++l)
                      for (int c = 0; c < s.ReadViewLoop(l).Cells; ++c)
                          records += s.SelectViewCell(l, c)->Width == 16;
              }),
              0u);
    EXPECT_EQ(records, 255 * 255);

    int same = 0;
    const std::size_t peak = PeakDuring([&] {
        for (int l = 0; l < 255; ++l)
            for (int c = 0; c < 255; ++c) {
                const TCellImage image = Decode(s, *s.SelectViewCell(l, c));
                s.AssembleBitmap(image, s.BuildColourTable());
                same += Pixels(image) == shared.Pixels;
            }
    });
    EXPECT_EQ(same, 255 * 255);
    EXPECT_LT(peak, CellBytes(16, 16) + 1078 + 16 * 16 + kSmall);

    // The exporter's sheet holds every cell at once: refused from the records alone, before
    // any cell is decoded, when they add up to more than the limit.
    exporting::TExportOptions sheet = ExportOf(name, "");
    sheet.Info = false;
    sheet.Sheet = dir.Join("sheet.png");
    sheet.MaxPixels = 1 << 20;
    std::ostringstream out, err;
    const std::size_t sheetPeak =
        PeakDuring([&] { EXPECT_EQ(exporting::RunExport(sheet, out, err), 1); });
    EXPECT_EQ(err.str(),
              "pixmoor-export: " + name + ": Cells too large to hold together (16646400 pixels)\n");
    EXPECT_LT(sheetPeak, file.size() + kSmall);

    // The info is one JSON object of all 65025 cells, built whole before it is printed: it
    // grows with the number of records, which the format caps, never with what they claim.
    EXPECT_LT(PeakDuring([&] { exporting::ResourceInfoJson(s); }), kDefaultMaxCellPixels);
}

// A file that grows between the budget's look at its size and its read is read only with the
// bytes it now has granted: while another thread holds most of the budget, it waits rather than
// read past it.
TEST(BoundedMemory, FolderRunChargesWhatAFileHasGrownTo) {
    TTempDir dir;
    enc::TViewSpec spec;
    spec.Loops = {{0, 0, {CountingCell(2, 2)}}};
    const std::string file = dir.Write("grows.v56", enc::EncodeView(spec));
    constexpr std::uint64_t kTotal = 1 << 20;
    exporting::TMemoryBudget budget(kTotal);
    exporting::TFolderOptions options;
    auto other = std::make_unique<exporting::TMemoryBudget::TLease>(budget, kTotal / 2);
    auto full = std::make_unique<exporting::TMemoryBudget::TLease>(budget, kTotal / 2);
    std::atomic<std::size_t> written{0};
    std::atomic<bool> done{false};
    std::size_t images = 0;
    exporting::TWarnings warnings;
    std::thread worker([&] {
        images = exporting::ExportResourceToFolder(options, res::TPalette{}, file, dir.Join("out"),
                                                   budget, written, warnings);
        done = true;
    });
    // The worker has told the file's size and waits for room; then the file grows to 4 MiB.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::filesystem::resize_file(file, 4u << 20);
    const std::size_t before = alloc_count::CurrentBytes();
    alloc_count::ResetPeak();
    full.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(done) << "the grown file was read beside the other thread's lease";
    EXPECT_LT(alloc_count::PeakBytes() - before, std::size_t{1} << 20);
    other.reset();
    worker.join();
    EXPECT_EQ(images, 1u);
}

namespace {

// What ChooseCell says of (loop, cell): the record it reads or the text it raises.
std::string ChosenText(const TResourceState& s, int loop, int cell) {
    std::string text;
    const std::string error = ErrorOf([&] {
        const TCellRecord r = *ChooseCell(s, loop, cell).Record;
        text = std::to_string(r.Width) + "x" + std::to_string(r.Height) + " " +
               std::to_string(r.XShift) + "," + std::to_string(r.YShift) + " " +
               std::to_string(r.Transparent) + " " + std::to_string(r.Compression);
    });
    return error.empty() ? text : error;
}

std::string EntryText(const TCellEntry& entry) {
    if (!entry.Chosen.Record) return std::string(entry.Error);
    const TCellRecord& r = *entry.Chosen.Record;
    return std::to_string(r.Width) + "x" + std::to_string(r.Height) + " " +
           std::to_string(r.XShift) + "," + std::to_string(r.YShift) + " " +
           std::to_string(r.Transparent) + " " + std::to_string(r.Compression);
}

} // namespace

// Resources that claim the most records the formats allow, nearly all of them outside the data:
// describing one and walking every record allocates nothing per record (no error raised, no text
// copied for each), and each cell reads as ChooseCell reads it, its record or its error.
TEST(BoundedMemory, DescribingEveryRecordCostsNothingPerRecord) {
    enc::TPictureSpec p;
    p.Cells = {CountingCell(2, 2)};
    enc::TBytes picture = enc::EncodePicture(p);
    Put16(picture, 2, 65535); // cells: all but the first lie outside the data

    enc::TViewSpec v;
    v.LoopRecordSize = 0; // every loop is the one loop record
    v.Loops = {{0, 0, {CountingCell(2, 2, 0x0A, true)}}};
    enc::TBytes cellsOutside = enc::EncodeView(v);
    const std::size_t loopRecord = std::size_t(cellsOutside[0] | cellsOutside[1] << 8) + 2;
    cellsOutside[2] = 255;                            // loops
    cellsOutside[loopRecord + 2] = 255;               // cells of each
    Put32(cellsOutside, loopRecord + 12, 0xFFFFFF00); // their records: past the end

    // Records one byte apart running off the end: a label, a raw record and a run-length record
    // each stop fitting at a different cell, whatever compression byte each happens to read.
    enc::TBytes cellsRunningOut = cellsOutside;
    cellsRunningOut[13] = 1; // cell record size
    Put32(cellsRunningOut, loopRecord + 12,
          static_cast<std::uint32_t>(cellsRunningOut.size() - 40));

    enc::TBytes loopsOutside = cellsOutside;
    Put16(loopsOutside, 0, 0xFFF0); // the loop table

    struct Case {
        const char* name;
        const enc::TBytes& file;
        LoadedKind kind;
        int cells;   // cells of the loops that read
        int records; // of those, records that read; -1: some, not all
        const char* firstError;
    };
    const Case cases[] = {
        {"picture of 65535 cells", picture, lkPicture, 65535, -1, kCellOutside},
        {"255 loops of 255 cells outside", cellsOutside, lkView, 65025, 0, kCellOutside},
        {"255 loops of cells running out", cellsRunningOut, lkView, 65025, -1, kCellOutside},
        {"255 loops outside", loopsOutside, lkView, 0, 0, kLoopOutside},
    };
    for (const Case& c : cases) {
        TResourceState s;
        s.LoadBytes(c.kind, c.file, false);
        int cells = 0, records = 0, loopErrors = 0;
        std::optional<std::string_view> firstError;
        const std::size_t allocations = alloc_count::AllocationsDuring([&] {
            const TResourceOutline outline = DescribeResource(s);
            firstError = outline.FirstError();
            for (const TLoopEntry& loop : outline.Loops) {
                loopErrors += !loop.Error.empty();
                for (const TCellEntry& cell : loop.Cells) {
                    ++cells;
                    records += cell.Chosen.Record.has_value();
                }
            }
        });
        EXPECT_LE(allocations, 2u) << c.name; // the list of loops
        EXPECT_EQ(cells, c.cells) << c.name;
        if (c.records >= 0)
            EXPECT_EQ(records, c.records) << c.name;
        else
            EXPECT_TRUE(records > 0 && records < cells) << c.name << ": " << records;
        EXPECT_EQ(loopErrors, c.kind == lkView && c.cells == 0 ? 255 : 0) << c.name;
        EXPECT_EQ(firstError, std::optional<std::string_view>(c.firstError)) << c.name;

        const TResourceOutline outline = DescribeResource(s);
        int differ = 0;
        for (const TLoopEntry& loop : outline.Loops) {
            if (!loop.Error.empty())
                differ += loop.Error != ErrorOf([&] { s.ReadViewLoop(loop.Index); });
            for (const TCellEntry& cell : loop.Cells)
                differ += EntryText(cell) != ChosenText(s, loop.Index, cell.Chosen.Cell);
        }
        EXPECT_EQ(differ, 0) << c.name;
    }
}
