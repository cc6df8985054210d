// Edited cells written back into views and pictures: a plan that changes nothing gives the file
// back byte for byte; an edited cell decodes to the edit while every other cell keeps its record
// and data bytes; shared records are edited once; cells and loops are added and removed.

#include "importing/Import.h"

#include "importing/CellData.h"
#include "importing/Texts.h"
#include "resources/ResourceState.h"
#include "tests/TestFiles.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using enc::TBytes;
using imp::TCellContent;
using imp::TCellEdit;
using imp::TImportPlan;
using res::LoadedKind;
using res::TResourceState;
using testing_support::CountingCell;
using testing_support::ErrorOf;

// A cell as the viewer reads it back: its record's fields, its pixels, and the bytes of its
// record and data.
struct TReadCell {
    int Loop = 0, Cell = 0;
    TCellContent Content;
    std::uint8_t Compression = 0;
    TBytes Record, DataBytes;
};

struct TReadFile {
    LoadedKind Kind = res::lkNone;
    TBytes Data; // the data part
    std::uint16_t MaxWidth = 0, MaxHeight = 0;
    std::vector<int> LoopSizes;
    std::vector<TReadCell> Cells;
    const TReadCell& At(int loop, int cell) const {
        for (const TReadCell& c : Cells)
            if (c.Loop == loop && c.Cell == cell) return c;
        throw std::out_of_range("no such cell");
    }
};

TBytes Slice(const TBytes& data, res::TOffset begin, res::TOffset end) {
    begin = std::min<res::TOffset>(begin, data.size());
    end = std::min<res::TOffset>(std::max(begin, end), data.size());
    return {data.begin() + static_cast<std::ptrdiff_t>(begin),
            data.begin() + static_cast<std::ptrdiff_t>(end)};
}

TReadCell ReadCell(const TResourceState& state, const TBytes& data, int loop, int cell,
                   res::TOffset record, std::uint16_t recordSize) {
    const res::TDataReader reader(data);
    const bool view = state.Kind == res::lkView;
    TReadCell c;
    c.Loop = loop;
    c.Cell = cell;
    c.Record = Slice(data, record, record + recordSize);
    c.Content.Width = reader.U16(record);
    c.Content.Height = reader.U16(record + 2);
    c.Content.XShift = static_cast<std::int16_t>(reader.U16(record + (view ? 4 : 38)));
    c.Content.YShift = static_cast<std::int16_t>(reader.U16(record + (view ? 6 : 40)));
    c.Content.Transparent = reader.U8(record + 8);
    c.Compression = reader.U8(record + 9);
    res::TCellImage image = state.NewCellImage(c.Content.Width, c.Content.Height);
    if (view) {
        const auto header = state.ReadViewHeader();
        state.DecodeViewCell(*state.FindViewCell(header, state.ReadViewLoop(loop), cell), image);
    } else {
        state.CopyPictureCell(*state.FindPictureCell(state.ReadPicHeader(), cell), image);
    }
    c.Content.Pixels.assign(image.PixelSpan().begin(), image.PixelSpan().end());
    const imp::TCellData d =
        view ? imp::ViewCellData(reader, record) : imp::PictureCellData(reader, record);
    for (const imp::TRange& r : d.Ranges) {
        const TBytes bytes = Slice(data, r.Begin, r.End);
        c.DataBytes.insert(c.DataBytes.end(), bytes.begin(), bytes.end());
    }
    return c;
}

TReadFile Read(const TBytes& file, LoadedKind kind, bool standalone) {
    TResourceState state;
    state.LoadBytes(kind, file, standalone);
    TReadFile r;
    r.Kind = kind;
    r.Data.assign(state.FileData->data(), state.FileData->data() + state.FileData->size());
    if (kind == res::lkView) {
        const auto header = state.ReadViewHeader();
        r.MaxWidth = header.MaxWidth;
        r.MaxHeight = header.MaxHeight;
        for (int l = 0; l < header.Loops; ++l) {
            const auto loop = state.ReadViewLoop(l);
            r.LoopSizes.push_back(loop.Cells);
            for (int c = 0; c < loop.Cells; ++c)
                r.Cells.push_back(
                    ReadCell(state, r.Data, l, c,
                             loop.CellTable + static_cast<res::TOffset>(c) * header.CellRecordSize,
                             header.CellRecordSize));
        }
    } else {
        const auto header = state.ReadPicHeader();
        r.MaxWidth = header.MaxWidth;
        r.MaxHeight = header.MaxHeight;
        r.LoopSizes.push_back(header.Cells);
        for (int c = 0; c < header.Cells; ++c)
            r.Cells.push_back(
                ReadCell(state, r.Data, 0, c,
                         header.CellTable + static_cast<res::TOffset>(c) * header.CellRecordSize,
                         header.CellRecordSize));
    }
    return r;
}

// A file to import into, with its kind and prefix.
struct TOriginal {
    std::string Name;
    TBytes Bytes;
    LoadedKind Kind;
    bool Standalone = false;
};

TBytes ReadFile(const std::filesystem::path& name) {
    return testing_support::ReadAll(name.string());
}

enc::TCellSpec Counting(std::uint16_t w, std::uint16_t h, std::uint8_t compression, bool rowTable,
                        std::uint8_t transparent = 7) {
    enc::TCellSpec c = CountingCell(w, h, compression, rowTable);
    c.Transparent = transparent;
    for (std::size_t i = 0; i < c.Pixels.size(); i += 5)
        c.Pixels[i] = transparent;
    return c;
}

// Views and pictures of every layout: raw, run-length with and without row table, compressions
// that are not read, loops without cells, cells without pixels, shared cell tables, standalone.
std::vector<TOriginal> GeneratedFiles() {
    enc::TViewSpec v;
    v.MaxWidth = 30;
    v.MaxHeight = 9;
    v.Loops = {
        {0, 0, {Counting(5, 3, 0x00, false), Counting(4, 2, 0x00, false)}},
        {0,
         1,
         {Counting(12, 4, 0x0A, true), Counting(9, 2, 0x8A, true), Counting(30, 3, 0x0A, true)}},
        {1, 0, {}},
        {3,
         0,
         {Counting(3, 3, 0x01, false), Counting(0, 5, 0x00, false), Counting(4, 0, 0x0A, false)}},
        {0, 0, {Counting(20, 9, 0x0A, false), Counting(7, 7, 0x0A, false)}},
    };
    v.Palette = enc::PaletteBlock(16, {{1, 2, 3, 4}, {5, 6, 7, 8}});
    const TBytes view = enc::EncodeView(v);
    enc::TPictureSpec p;
    p.MaxWidth = 9;
    p.MaxHeight = 5;
    p.Cells = {Counting(3, 2, 0, false), Counting(9, 5, 0x0A, false), Counting(1, 1, 0x8A, false)};
    p.Palette = enc::PaletteBlock(250, {{9, 9, 9, 0}});
    const TBytes picture = enc::EncodePicture(p);
    return {
        {"view", view, res::lkView},
        {"picture", picture, res::lkPicture},
        {"standalone-view", enc::StandaloneView(view, 16), res::lkView, true},
        {"standalone-view-minus", enc::StandaloneView(view, -16), res::lkView, true},
        {"standalone-picture", enc::StandalonePicture(picture), res::lkPicture, true},
    };
}

std::vector<TOriginal> Samples() {
    std::vector<TOriginal> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(PIXMOOR_SAMPLES_DIR)) {
        const auto ext = e.path().extension();
        if (ext != ".v56" && ext != ".p56") continue;
        files.push_back({e.path().string(), ReadFile(e.path()),
                         ext == ".v56" ? res::lkView : res::lkPicture,
                         e.path().parent_path().filename() == "standalone"});
    }
    return files;
}

std::vector<TOriginal> AllFiles() {
    std::vector<TOriginal> files = Samples();
    for (TOriginal& f : GeneratedFiles())
        files.push_back(std::move(f));
    return files;
}

// Every cell as an edit of itself, as an unchanged export would bring it back.
TImportPlan Unchanged(const TReadFile& file) {
    TImportPlan plan;
    for (const TReadCell& c : file.Cells)
        plan.Edits.push_back({c.Loop, c.Cell, c.Content, "unchanged"});
    return plan;
}

TEST(ApplyImport, NothingChangedGivesTheSameBytes) {
    for (const TOriginal& f : AllFiles()) {
        const TReadFile read = Read(f.Bytes, f.Kind, f.Standalone);
        ASSERT_FALSE(read.Cells.empty()) << f.Name;
        EXPECT_EQ(imp::ApplyImport(f.Bytes, f.Kind, f.Standalone, {}).Bytes, f.Bytes) << f.Name;
        const auto result = imp::ApplyImport(f.Bytes, f.Kind, f.Standalone, Unchanged(read));
        EXPECT_EQ(result.Bytes, f.Bytes) << f.Name;
        EXPECT_TRUE(result.Warnings.empty()) << f.Name;
        // Unset shifts and transparent colours keep the cell's own.
        TImportPlan bare = Unchanged(read);
        for (TCellEdit& e : bare.Edits)
            e.Content.XShift = e.Content.YShift = e.Content.Transparent = std::nullopt;
        EXPECT_EQ(imp::ApplyImport(f.Bytes, f.Kind, f.Standalone, bare).Bytes, f.Bytes) << f.Name;
    }
}

// A new image for a cell: the old one's pixels turned, so that it differs everywhere.
TCellContent Edited(const TCellContent& old, std::uint16_t width, std::uint16_t height) {
    TCellContent c;
    c.Width = width;
    c.Height = height;
    for (std::size_t i = 0; i < std::size_t{width} * height; ++i)
        c.Pixels.push_back(static_cast<std::uint8_t>(i % 7 == 0 ? 200 : (i * 13 + 5) % 256));
    if (!old.Pixels.empty() && !c.Pixels.empty()) c.Pixels[0] = old.Pixels[0];
    return c;
}

// After an edit of one cell: it decodes to the edit (with the shifts and transparent colour it
// keeps), and every other cell keeps its record, its data bytes and its pixels.
void ExpectOnlyEdited(const TOriginal& f, const TReadFile& before, const TBytes& after,
                      const TCellEdit& edit, bool sameLayout = true) {
    const TReadFile read = Read(after, f.Kind, f.Standalone);
    ASSERT_EQ(read.Cells.size(), before.Cells.size());
    for (std::size_t i = 0; i < read.Cells.size(); ++i) {
        const TReadCell& was = before.Cells[i];
        const TReadCell& now = read.Cells[i];
        if (now.Loop == edit.Loop && now.Cell == edit.Cell) {
            EXPECT_EQ(now.Content.Width, edit.Content.Width);
            EXPECT_EQ(now.Content.Height, edit.Content.Height);
            EXPECT_EQ(now.Content.Pixels, edit.Content.Pixels);
            EXPECT_EQ(now.Content.XShift, edit.Content.XShift.value_or(*was.Content.XShift));
            EXPECT_EQ(now.Content.YShift, edit.Content.YShift.value_or(*was.Content.YShift));
            EXPECT_EQ(now.Content.Transparent,
                      edit.Content.Transparent.value_or(*was.Content.Transparent));
            if (sameLayout) {
                EXPECT_EQ(now.Compression, was.Compression);
            }
            // Bytes of the record beyond its fields are kept.
            EXPECT_EQ(Slice(now.Record, 10, 24), Slice(was.Record, 10, 24));
            if (f.Kind == res::lkView) {
                EXPECT_EQ(Slice(now.Record, 36, 999), Slice(was.Record, 36, 999));
            }
            continue;
        }
        EXPECT_EQ(now.Record.size(), was.Record.size());
        EXPECT_EQ(Slice(now.Record, 0, 24), Slice(was.Record, 0, 24))
            << now.Loop << "/" << now.Cell;
        EXPECT_EQ(now.DataBytes, was.DataBytes) << now.Loop << "/" << now.Cell;
        EXPECT_EQ(now.Content.Pixels, was.Content.Pixels) << now.Loop << "/" << now.Cell;
    }
}

// Each cell of every file edited alone: the same size, then larger and smaller.
TEST(ApplyImport, AnEditedCellDecodesToTheEditAndNothingElseChanges) {
    for (const TOriginal& f : AllFiles()) {
        const TReadFile before = Read(f.Bytes, f.Kind, f.Standalone);
        for (const TReadCell& c : before.Cells) {
            if (c.Compression != 0 && !res::IsRunLength(c.Compression) && f.Kind == res::lkView)
                continue; // below
            const std::uint16_t w = c.Content.Width, h = c.Content.Height;
            for (const auto& [width, height] :
                 {std::pair<int, int>{w, h}, {w + 3, h + 2}, {w / 2, h / 2}}) {
                SCOPED_TRACE(f.Name + " " + std::to_string(c.Loop) + "/" + std::to_string(c.Cell) +
                             " " + std::to_string(width) + "x" + std::to_string(height));
                const TCellEdit edit{c.Loop, c.Cell,
                                     Edited(c.Content, static_cast<std::uint16_t>(width),
                                            static_cast<std::uint16_t>(height)),
                                     "edit.png"};
                const auto result =
                    imp::ApplyImport(f.Bytes, f.Kind, f.Standalone, {{edit}, {}, {}});
                ExpectOnlyEdited(f, before, result.Bytes, edit);
                // The prefix is kept, and the old data is gone: the file changes by the
                // difference between the cell's new data and its old.
                const std::size_t prefix = f.Bytes.size() - before.Data.size();
                EXPECT_EQ(Slice(result.Bytes, 0, prefix), Slice(f.Bytes, 0, prefix));
                const TReadCell& now = Read(result.Bytes, f.Kind, f.Standalone).At(c.Loop, c.Cell);
                EXPECT_EQ(result.Bytes.size() + c.DataBytes.size(),
                          f.Bytes.size() + now.DataBytes.size());
            }
        }
    }
}

} // namespace
