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

// A whole file as the viewer reads it. LoopSizes has an entry for each loop, 0 for one without
// cells, so it shows empty loops that Cells cannot; a picture counts as a single loop 0.
struct TReadFile {
    LoadedKind Kind = res::lkNone;
    TBytes Data; // the data part
    std::uint16_t MaxWidth = 0, MaxHeight = 0;
    std::vector<int> LoopSizes;
    std::vector<TReadCell> Cells;
    // Finds a cell by its two numbers and throws if the file has none, so a test that expects a
    // cell which is gone fails instead of comparing another one. The reference points into Cells
    // and must not outlive this object.
    const TReadCell& At(int loop, int cell) const {
        for (const TReadCell& c : Cells)
            if (c.Loop == loop && c.Cell == cell) return c;
        throw std::out_of_range("no such cell");
    }
};

// The bytes from begin up to but not including end, with both ends clamped to the data and a
// reversed range giving nothing. Callers rely on the clamp: Slice(record, 36, 999) means "from
// byte 36 to the end", which is empty for a record of 36 bytes.
TBytes Slice(const TBytes& data, res::TOffset begin, res::TOffset end) {
    begin = std::min<res::TOffset>(begin, data.size());
    end = std::min<res::TOffset>(std::max(begin, end), data.size());
    return {data.begin() + static_cast<std::ptrdiff_t>(begin),
            data.begin() + static_cast<std::ptrdiff_t>(end)};
}

// Takes the fields straight from the record's bytes but the pixels from the viewer's decoder, so a
// record that was written wrongly shows up in one or the other. The record offset counts from the
// start of data, which must be the data part of the file that state has loaded.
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
    // Views and pictures keep their shifts at different places: bytes 4 and 6 of a view's record,
    // 38 and 40 of a picture's. The cast makes 0xFFFF read as -1.
    c.Content.XShift = static_cast<std::int16_t>(reader.U16(record + (view ? 4 : 38)));
    c.Content.YShift = static_cast<std::int16_t>(reader.U16(record + (view ? 6 : 40)));
    c.Content.Transparent = reader.U8(record + 8);
    c.Compression = reader.U8(record + 9);
    res::TCellImage image = state.NewCellImage(c.Content.Width, c.Content.Height);
    if (view) {
        // Looked up again by number rather than by the record offset; the caller's offset and
        // these lookups must mean the same cell, or the fields and pixels would be of two
        // different ones.
        const auto header = state.ReadViewHeader();
        state.DecodeViewCell(*state.FindViewCell(header, state.ReadViewLoop(loop), cell), image);
    } else {
        state.CopyPictureCell(*state.FindPictureCell(state.ReadPicHeader(), cell), image);
    }
    c.Content.Pixels.assign(image.PixelSpan().begin(), image.PixelSpan().end());
    const imp::TCellData d =
        view ? imp::ViewCellData(reader, record) : imp::PictureCellData(reader, record);
    // A cell's data can lie in several ranges, such as the control and literal streams of a
    // run-length cell. They are joined in order, so that two cells can be compared wherever their
    // data lies in the file.
    for (const imp::TRange& r : d.Ranges) {
        const TBytes bytes = Slice(data, r.Begin, r.End);
        c.DataBytes.insert(c.DataBytes.end(), bytes.begin(), bytes.end());
    }
    return c;
}

// Loads a file and reads out its cells in order of loop, then cell. The tests call it on a file
// before and after an import and compare the two results, so cells at the same index match as long
// as no cell was added or removed.
TReadFile Read(const TBytes& file, LoadedKind kind, bool standalone) {
    TResourceState state;
    state.LoadBytes(kind, file, standalone);
    TReadFile r;
    r.Kind = kind;
    // The loaded data is copied because the result outlives state. A standalone file's prefix is
    // not part of it, so Data can be shorter than the file.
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
    // Each fifth pixel is transparent, counted through the cell and not by row: indices 0, 5 and
    // 10 in a cell of 5 x 3, which is its left column, but scattered places in one of 4 x 3.
    for (std::size_t i = 0; i < c.Pixels.size(); i += 5)
        c.Pixels[i] = transparent;
    return c;
}

// Views and pictures of every layout: raw, run-length with and without row table, compressions
// that are not read, loops without cells, cells without pixels, shared cell tables, standalone.
std::vector<TOriginal> GeneratedFiles() {
    // Tests below name these loops by number and depend on their sizes: 2, 3, 0, 3 and 2 cells.
    // Loop 2 is the empty one, and loop 3 starts with the compression 0x01 that is not read. A
    // change here must be carried into the expected warnings and counts.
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
    // Shifts at the ends of their range.
    v.Loops[0].Cells[0].XShift = 0x8000;
    v.Loops[0].Cells[0].YShift = 0x7FFF;
    // Read back as signed, the two shifts above are -32768 and 32767, and this one is -1.
    v.Loops[1].Cells[1].XShift = 0xFFFF;
    v.Palette = enc::PaletteBlock(16, {{1, 2, 3, 4}, {5, 6, 7, 8}});
    const TBytes view = enc::EncodeView(v);
    // Three cells, numbered 0 to 2 in loop 0, which the tests of adding and removing picture cells
    // count on.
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
        // The extension gives the kind, and a parent folder named "standalone" says that the file
        // has a prefix; nothing in the bytes themselves is looked at.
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
    // Shifts and transparent colours are set here, because ReadCell fills them in. The plan
    // therefore names each value outright and tests that equal values count as no change.
    TImportPlan plan;
    for (const TReadCell& c : file.Cells)
        plan.Edits.push_back({c.Loop, c.Cell, c.Content, "unchanged"});
    return plan;
}

TEST(ApplyImport, NothingChangedGivesTheSameBytes) {
    // Three plans must leave a file alone: an empty one, one that gives each cell its own content,
    // and one that gives size and pixels but leaves the rest unset.
    for (const TOriginal& f : AllFiles()) {
        const TReadFile read = Read(f.Bytes, f.Kind, f.Standalone);
        // Without cells the plan of unchanged edits would be empty too, and the checks after it
        // would prove nothing more than the first.
        ASSERT_FALSE(read.Cells.empty()) << f.Name;
        EXPECT_EQ(imp::ApplyImport(f.Bytes, f.Kind, f.Standalone, {}).Bytes, f.Bytes) << f.Name;
        // Comparing whole files matters here: a cell that was needlessly encoded again could still
        // decode to the same pixels, but its bytes or their place might differ.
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
    // Shifts and transparent colour are left unset, so the import has to keep those of the old
    // cell.
    TCellContent c;
    c.Width = width;
    c.Height = height;
    // Index 0, 7, 14 and so on get 200, the others a value that steps by 13: index 1 gives 18 and
    // index 2 gives 31. Neighbours thus mostly differ, which leaves a run-length encoder few runs
    // to use.
    for (std::size_t i = 0; i < std::size_t{width} * height; ++i)
        c.Pixels.push_back(static_cast<std::uint8_t>(i % 7 == 0 ? 200 : (i * 13 + 5) % 256));
    // The first pixel is carried over from the old cell, so the edit agrees with it there whatever
    // the size. Either image can be empty, as cells of 0 x 5 and 4 x 0 are among the files, hence
    // both tests.
    if (!old.Pixels.empty() && !c.Pixels.empty()) c.Pixels[0] = old.Pixels[0];
    return c;
}

// After an edit of one cell: it decodes to the edit (with the shifts and transparent colour it
// keeps), and every other cell keeps its record, its data bytes and its pixels.
void ExpectOnlyEdited(const TOriginal& f, const TReadFile& before, const TBytes& after,
                      const TCellEdit& edit, bool sameLayout = true) {
    // Reads the result from scratch, so offsets that the import moved are followed as the viewer
    // would follow them. Cells are matched by index, which the next line's count makes possible;
    // its ASSERT leaves this function but not the calling test.
    const TReadFile read = Read(after, f.Kind, f.Standalone);
    ASSERT_EQ(read.Cells.size(), before.Cells.size());
    for (std::size_t i = 0; i < read.Cells.size(); ++i) {
        const TReadCell& was = before.Cells[i];
        const TReadCell& now = read.Cells[i];
        if (now.Loop == edit.Loop && now.Cell == edit.Cell) {
            EXPECT_EQ(now.Content.Width, edit.Content.Width);
            EXPECT_EQ(now.Content.Height, edit.Content.Height);
            EXPECT_EQ(now.Content.Pixels, edit.Content.Pixels);
            // A value the edit gives must be stored, and one it leaves unset must be the old
            // cell's. ReadCell sets these fields for each cell, so taking the value of was is
            // valid.
            EXPECT_EQ(now.Content.XShift, edit.Content.XShift.value_or(*was.Content.XShift));
            EXPECT_EQ(now.Content.YShift, edit.Content.YShift.value_or(*was.Content.YShift));
            EXPECT_EQ(now.Content.Transparent,
                      edit.Content.Transparent.value_or(*was.Content.Transparent));
            if (sameLayout) {
                EXPECT_EQ(now.Compression, was.Compression);
            }
            // Bytes of the record beyond its fields are kept.
            EXPECT_EQ(Slice(now.Record, 10, 24), Slice(was.Record, 10, 24));
            // Bytes 24 to 35 are skipped since they hold data offsets, which may move. Beyond them
            // a view's record must be unchanged, but a picture's has its shifts at 38 and 40,
            // which an edit may alter.
            if (f.Kind == res::lkView) {
                EXPECT_EQ(Slice(now.Record, 36, 999), Slice(was.Record, 36, 999));
            }
            continue;
        }
        EXPECT_EQ(now.Record.size(), was.Record.size());
        // Stops at byte 24 because the offsets after it change when an edit makes earlier data
        // longer or shorter. What they point at is compared through DataBytes instead.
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
            // For views this leaves out compressions that are neither raw nor run-length: such a
            // cell does not keep its compression when edited, which ExpectOnlyEdited would report.
            if (c.Compression != 0 && !res::IsRunLength(c.Compression) && f.Kind == res::lkView)
                continue; // below
            const std::uint16_t w = c.Content.Width, h = c.Content.Height;
            // A cell of 5 x 3 is tried at 5 x 3, 8 x 5 and 2 x 1. Halving rounds down, so a cell
            // of 1 x 1 also tests an edit to no pixels, and a cell of 0 x 5 grows from none to 3 x
            // 7.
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
                // A plain file has a prefix of 0 bytes, and the two slices are then both empty and
                // equal.
                EXPECT_EQ(Slice(result.Bytes, 0, prefix), Slice(f.Bytes, 0, prefix));
                // Copied, not bound as a reference: the file that Read returns is gone at the end
                // of this statement.
                const TReadCell now = Read(result.Bytes, f.Kind, f.Standalone).At(c.Loop, c.Cell);
                // Old sizes and new ones are added crosswise, because a difference of unsigned
                // sizes would wrap when the cell shrinks. Raw data going from 5 x 3 to 2 x 1 takes
                // 2 bytes instead of 15, so the file must lose exactly 13.
                EXPECT_EQ(result.Bytes.size() + c.DataBytes.size(),
                          f.Bytes.size() + now.DataBytes.size());
            }
        }
    }
}

} // namespace

namespace {

// Overwrites four bytes in place, lowest first: 0x12345678 becomes 78 56 34 12. The vector is not
// grown, so at + 3 must lie inside it.
void Put32(TBytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
// Each byte is widened to 32 unsigned bits before it is shifted; as a plain int, a top byte of
// 0x80 or more would be shifted into the sign bit.
std::uint32_t Get32(const TBytes& b, std::size_t at) {
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 3]} << 24;
}

// A view of two loops of two raw cells each, 4 x 3.
TBytes TwoLoops(std::uint8_t compression = 0) {
    // With compression 0 each cell has 4 x 3 = 12 bytes of data, the 12 that the size checks in
    // the tests below add or take away.
    enc::TViewSpec v;
    v.Loops = {{0, 0, {Counting(4, 3, compression, false), Counting(4, 3, compression, false)}},
               {0, 0, {Counting(4, 3, compression, false), Counting(4, 3, compression, false)}}};
    v.Palette = enc::PaletteBlock(0, {{1, 2, 3, 0}});
    return enc::EncodeView(v);
}
// Where the two loop records start in a view without a prefix: after a header of 18 bytes, 16
// bytes apart. The tests patch the cell table's offset at byte 12 of a record.
constexpr std::size_t kLoop0 = 18, kLoop1 = 18 + 16;

// An image of one colour but for its first pixel, which is 1. The size must not be zero in either
// direction, since that first pixel is written without a test. Shifts and transparent colour stay
// unset.
TCellEdit EditOf(int loop, int cell, std::uint8_t colour, const std::string& source,
                 std::uint16_t w = 4, std::uint16_t h = 3) {
    TCellContent c;
    c.Width = w;
    c.Height = h;
    c.Pixels.assign(std::size_t{w} * h, colour);
    c.Pixels[0] = 1;
    return {loop, cell, c, source};
}

// The files are built once, on the first call, and live until the program ends, so the references
// handed out stay valid. A test that wants to change one must copy it.
const TOriginal& Generated(const std::string& name) {
    static const std::vector<TOriginal> files = GeneratedFiles();
    for (const TOriginal& f : files)
        if (f.Name == name) return f;
    throw std::out_of_range(name);
}

} // namespace

// Loops that share one cell table, and records that share their data, are edited once: an edit
// through either shows in all of them, and two different edits of one are refused.
TEST(ApplyImport, SharedRecordsAndDataAreEditedOnce) {
    TBytes sharedTable = TwoLoops();
    // Loop 1 now reads loop 0's cell table, so cells 1/1 and 0/1 are one record. Loop 1's former
    // table and data stay in the file, but no loop leads to them.
    Put32(sharedTable, kLoop1 + 12, Get32(sharedTable, kLoop0 + 12));
    TBytes sharedData = TwoLoops();
    const std::size_t table = Get32(sharedData, kLoop0 + 12);
    // View records are 36 bytes long with their first data offset at byte 24. Cell 1's offset is
    // made equal to cell 0's, which leaves two records with the same 12 bytes of data.
    Put32(sharedData, table + 36 + 24, Get32(sharedData, table + 24));

    struct TCase {
        std::string Name;
        TBytes File;
        TCellEdit Edit;
        std::pair<int, int> Other; // the cell that shows the edit too
    };
    for (const TCase& c : {TCase{"table", sharedTable, EditOf(1, 1, 60, "a.png"), {0, 1}},
                           TCase{"data", sharedData, EditOf(0, 1, 60, "a.png"), {0, 0}}}) {
        SCOPED_TRACE(c.Name);
        const TReadFile before = Read(c.File, res::lkView, false);
        // One size is smaller than the old 12 bytes and one larger: 3 x 3 shortens the file by 3,
        // and 5 x 5 lengthens it by 13. Had the shared data been written once for each cell, the
        // file would be longer than that.
        for (const std::uint16_t size : {std::uint16_t{3}, std::uint16_t{5}}) {
            TCellEdit edit = EditOf(c.Edit.Loop, c.Edit.Cell, 60, "a.png", size, size);
            const auto result = imp::ApplyImport(c.File, res::lkView, false, {{edit}, {}, {}});
            const TReadFile after = Read(result.Bytes, res::lkView, false);
            for (const auto& [loop, cell] : {std::pair{edit.Loop, edit.Cell}, c.Other})
                EXPECT_EQ(after.At(loop, cell).Content.Pixels, edit.Content.Pixels);
            // No data is left behind: the shared data is there once.
            EXPECT_EQ(result.Bytes.size() + 12, c.File.size() + std::size_t{size} * size);
            for (const TReadCell& cell : after.Cells) {
                const bool edited = (cell.Loop == edit.Loop && cell.Cell == edit.Cell) ||
                                    (cell.Loop == c.Other.first && cell.Cell == c.Other.second);
                // Data of the cells that take no part in the sharing must come through untouched,
                // although it may now lie elsewhere.
                if (!edited) {
                    EXPECT_EQ(cell.DataBytes, before.At(cell.Loop, cell.Cell).DataBytes);
                }
            }
        }
        // The same image twice is one edit; two different ones are refused, naming both.
        const TCellEdit again{c.Other.first, c.Other.second, c.Edit.Content, "b.png"};
        // The second edit has the same content under another source name, so it is the image that
        // decides whether two edits agree, and not the file it came from.
        EXPECT_NO_THROW(imp::ApplyImport(c.File, res::lkView, false, {{c.Edit, again}, {}, {}}));
        // Same size and first pixel, but colour 61 instead of 60: one differing pixel value is
        // enough for a conflict. The message gives the cells and sources in the order of the
        // plan's edits.
        const TCellEdit other = EditOf(c.Other.first, c.Other.second, 61, "b.png");
        EXPECT_EQ(ErrorOf([&] {
                      imp::ApplyImport(c.File, res::lkView, false, {{c.Edit, other}, {}, {}});
                  }),
                  imp::ConflictingEditsText(imp::CellName(true, c.Edit.Loop, c.Edit.Cell),
                                            imp::CellName(true, c.Other.first, c.Other.second),
                                            "a.png", "b.png"));
    }
}

// Data that another record reads in part stays; the edited cell's new data goes after the end.
TEST(ApplyImport, DataReadInPartByAnotherCellStays) {
    TBytes file = TwoLoops();
    const std::size_t table = Get32(file, kLoop0 + 12);
    // Cell 1's data now starts 2 bytes into cell 0's. It reads the last 10 of cell 0's 12 bytes
    // and 2 after them, so removing or overwriting cell 0's old data would change cell 1's pixels.
    Put32(file, table + 36 + 24, Get32(file, table + 24) + 2);
    const TReadFile before = Read(file, res::lkView, false);
    const TCellEdit edit = EditOf(0, 0, 70, "a.png");
    const auto result = imp::ApplyImport(file, res::lkView, false, {{edit}, {}, {}});
    const TReadFile after = Read(result.Bytes, res::lkView, false);
    EXPECT_EQ(after.At(0, 0).Content.Pixels, edit.Content.Pixels);
    EXPECT_EQ(after.At(0, 1).Content.Pixels, before.At(0, 1).Content.Pixels);
    // The old 12 bytes stay for cell 1 and the new 12 are added, unlike an edit of unshared data,
    // where new bytes take the place of old ones.
    EXPECT_EQ(result.Bytes.size(), file.size() + 12);
}

// Count is the loop's new number of cells, not a difference. Loop 1 of the view has 3, so 5 adds
// cells 3 and 4, and 1 removes cells 1 and 2. Growing an empty loop and emptying a full one are
// both among the cases.
TEST(ApplyImport, CellsAddedAndRemovedAtALoopsEnd) {
    struct TCase {
        std::string File;
        int Loop, Count;
        std::string Warning;
    };
    for (const TCase& c : {
             TCase{"view", 1, 5, "warning: loop 1: cells 3 to 4 added"},
             TCase{"view", 0, 3, "warning: loop 0: cell 2 added"},
             TCase{"view", 4, 4, "warning: loop 4: cells 2 to 3 added"},
             TCase{"view", 2, 2, "warning: loop 2: cells 0 to 1 added"},
             TCase{"picture", 0, 5, "warning: cells 3 to 4 added"},
             TCase{"standalone-picture", 0, 4, "warning: cell 3 added"},
             TCase{"view", 1, 1, "warning: loop 1: cells 1 to 2 removed"},
             TCase{"view", 3, 0, "warning: loop 3: cells 0 to 2 removed"},
             TCase{"standalone-view", 4, 1, "warning: loop 4: cell 1 removed"},
             TCase{"picture", 0, 2, "warning: cell 2 removed"},
         }) {
        SCOPED_TRACE(c.File + " " + std::to_string(c.Loop) + " " + std::to_string(c.Count));
        const TOriginal& f = Generated(c.File);
        const TReadFile before = Read(f.Bytes, f.Kind, f.Standalone);
        const int had = before.LoopSizes[static_cast<std::size_t>(c.Loop)];
        TImportPlan plan;
        plan.CellCounts[c.Loop] = c.Count;
        // Each added cell needs an image of its own; when cells are removed this loop does not run
        // and the plan holds nothing but the count. Width, colour and shift depend on the cell
        // number, so swapped cells would be noticed: cell 3 is 6 wide, has colour 93 and shift -3.
        for (int cell = had; cell < c.Count; ++cell) {
            TCellEdit e = EditOf(c.Loop, cell, static_cast<std::uint8_t>(90 + cell), "sheet.json",
                                 static_cast<std::uint16_t>(3 + cell), 40);
            e.Content.XShift = static_cast<std::int16_t>(-cell);
            plan.Edits.push_back(e);
        }
        const auto result = imp::ApplyImport(f.Bytes, f.Kind, f.Standalone, plan);
        EXPECT_EQ(result.Warnings, std::vector<std::string>{c.Warning});
        const TReadFile after = Read(result.Bytes, f.Kind, f.Standalone);
        EXPECT_EQ(after.LoopSizes[static_cast<std::size_t>(c.Loop)], c.Count);
        // The added cells are 40 high, more than the maximum of 9 in the view and 5 in the
        // picture, so the header must be raised. Removing cells does not lower it again.
        EXPECT_EQ(after.MaxHeight, c.Count > had ? 40 : before.MaxHeight);
        // Sums the records and data of the cells that must vanish, for the check of the file size
        // after the loop. These generated cells do not share data, so a plain sum is right.
        std::size_t removed = 0;
        for (const TReadCell& was : before.Cells) {
            if (was.Loop == c.Loop && was.Cell >= c.Count) {
                removed += was.Record.size() + was.DataBytes.size();
                continue;
            }
            // Its record but for the data offsets, which move with the data.
            const TReadCell& now = after.At(was.Loop, was.Cell);
            EXPECT_EQ(Slice(now.Record, 0, 24), Slice(was.Record, 0, 24));
            // Here bytes from 36 on are compared for pictures as well, shifts included, because
            // none of these cells is edited.
            EXPECT_EQ(Slice(now.Record, 36, 999), Slice(was.Record, 36, 999));
            EXPECT_EQ(now.DataBytes, was.DataBytes);
        }
        // A removed cell's record and data are gone.
        if (c.Count < had) {
            // Written as a sum, like the other size checks, to avoid subtracting unsigned sizes.
            EXPECT_EQ(result.Bytes.size() + removed, f.Bytes.size());
        }
        for (const TCellEdit& e : plan.Edits) {
            const TReadCell& now = after.At(e.Loop, e.Cell);
            EXPECT_EQ(now.Content.Pixels, e.Content.Pixels);
            EXPECT_EQ(now.Content.XShift, e.Content.XShift);
            // No vertical shift was given and there is no old cell to keep one from, so it is 0
            // and not the last cell's.
            EXPECT_EQ(now.Content.YShift, 0);
            // The unread bytes of the loop's last record, and its layout, are copied.
            if (had == 0) continue;
            // Added cells take after the last cell the loop had before the import. An empty loop
            // has none, which is why it was skipped just above.
            const TReadCell& last = before.At(c.Loop, had - 1);
            EXPECT_EQ(Slice(now.Record, 10, 24), Slice(last.Record, 10, 24));
            EXPECT_EQ(now.Compression, last.Compression);
            EXPECT_EQ(now.Content.Transparent, last.Content.Transparent);
        }
    }
}

// A loop's last cell edited while cells are added after it: the new cells' data goes after the
// last cell's, stream by stream, where that cell's new data replaces its old.
TEST(ApplyImport, CellsAddedAfterAnEditedLastCell) {
    // Runs over each loop that has cells, so the last cell is raw in loop 0 and run-length with a
    // row table in loop 1; in loop 3 it has a size of 4 x 0 and so no pixels to replace.
    const TOriginal& f = Generated("view");
    const TReadFile before = Read(f.Bytes, f.Kind, f.Standalone);
    for (int loop = 0; loop < static_cast<int>(before.LoopSizes.size()); ++loop) {
        const int had = before.LoopSizes[static_cast<std::size_t>(loop)];
        if (had == 0) continue;
        SCOPED_TRACE(loop);
        TImportPlan plan;
        plan.CellCounts[loop] = had + 2;
        // Starts one before the first new cell, so that the old last cell is edited in the same
        // plan. In loop 0, which has 2 cells, this gives cells 1, 2 and 3 with widths 3, 4 and 5.
        for (int cell = had - 1; cell < had + 2; ++cell)
            plan.Edits.push_back(EditOf(loop, cell, static_cast<std::uint8_t>(50 + cell), "s.json",
                                        static_cast<std::uint16_t>(2 + cell), 3));
        const auto result = imp::ApplyImport(f.Bytes, f.Kind, f.Standalone, plan);
        const TReadFile after = Read(result.Bytes, f.Kind, f.Standalone);
        for (const TCellEdit& e : plan.Edits)
            EXPECT_EQ(after.At(e.Loop, e.Cell).Content.Pixels, e.Content.Pixels);
        for (const TReadCell& was : before.Cells)
            if (was.Loop != loop) {
                // Cells of the loop itself are left out of this check, as its last one is edited
                // on purpose.
                EXPECT_EQ(after.At(was.Loop, was.Cell).DataBytes, was.DataBytes);
            }
    }
}

TEST(ApplyImport, LoopsAddedToAView) {
    // The last loop record's unread bytes made distinct.
    TOriginal f = Generated("view");
    // Loop 4's record starts at 18 + 4 * 16 = 82. Its bytes 3 to 11 become 0xA3 to 0xAB, so that a
    // copy cannot be mistaken for bytes that were zero anyway.
    for (std::size_t i = 3; i < 12; ++i)
        f.Bytes[18 + 4 * 16 + i] = static_cast<std::uint8_t>(0xA0 + i);
    const TReadFile before = Read(f.Bytes, f.Kind, f.Standalone);
    TImportPlan plan;
    // The view has loops 0 to 4, so asking for loop 6 also brings loop 5 into being. No count or
    // image is given for that one, and it is added without cells.
    plan.CellCounts[6] = 2;
    plan.Edits = {EditOf(6, 0, 33, "loop-6.gif", 8, 2), EditOf(6, 1, 34, "loop-6.gif", 2, 8)};
    const auto result = imp::ApplyImport(f.Bytes, f.Kind, f.Standalone, plan);
    EXPECT_EQ(result.Warnings, std::vector<std::string>{"warning: loops 5 to 6 added"});
    const TReadFile after = Read(result.Bytes, f.Kind, f.Standalone);
    // The five old loops keep their sizes; loop 5 is empty and loop 6 has the two cells given.
    EXPECT_EQ(after.LoopSizes, (std::vector<int>{2, 3, 0, 3, 2, 0, 2}));
    EXPECT_EQ(after.At(6, 0).Content.Pixels, plan.Edits[0].Content.Pixels);
    EXPECT_EQ(after.At(6, 1).Content.Pixels, plan.Edits[1].Content.Pixels);
    for (const TReadCell& was : before.Cells)
        EXPECT_EQ(after.At(was.Loop, was.Cell).DataBytes, was.DataBytes);
    // The new loop records copy the last one's unread bytes.
    for (const std::size_t loop : {5u, 6u})
        EXPECT_EQ(Slice(result.Bytes, 18 + loop * 16 + 3, 18 + loop * 16 + 12),
                  Slice(f.Bytes, 18 + 4 * 16 + 3, 18 + 4 * 16 + 12));
}

// A palette replaces the block's colours in its own layout and changes no other byte.
TEST(ApplyImport, PaletteReplacesTheBlocksColoursOnly) {
    // Each of an entry's four bytes follows its own formula, so that exchanged channels or shifted
    // entries show. Entry 250 gets 175, 250, 5 and 238, the last being 750 cut to a byte.
    res::TPalette palette{};
    for (int i = 0; i < 256; ++i)
        palette[static_cast<std::size_t>(i)] = {
            static_cast<std::uint8_t>(i ^ 0x55), static_cast<std::uint8_t>(i),
            static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 3)};
    // The block is tried with four bytes for each colour and with three. Three leave no room for a
    // flag.
    for (const bool fourByte : {true, false}) {
        enc::TViewSpec v;
        v.Loops = {{0, 0, {Counting(4, 3, 0x0A, true)}}};
        enc::TPaletteBlock block = enc::PaletteBlock(250, {{1, 2, 3, 4}, {5, 6, 7, 8}});
        block.FourByte = fourByte;
        block.Format = fourByte ? 0 : 2;
        block.Count = 10; // runs past 255: six colours
        block.Colours.resize(6);
        v.Palette = block;
        const TBytes file = enc::EncodeView(v);
        TImportPlan plan;
        plan.Palette = palette;
        const auto result = imp::ApplyImport(file, res::lkView, false, plan);
        TResourceState s;
        s.LoadViewBytes(result.Bytes, false);
        // The colours are first read as the viewer applies them, which tests that the block is
        // still understood; the comparison of whole files comes after.
        s.ApplyEmbeddedPalette();
        for (int i = 250; i < 256; ++i) {
            const auto& got = s.Palette[static_cast<std::size_t>(i)];
            const auto& want = palette[static_cast<std::size_t>(i)];
            EXPECT_EQ(got.Red, want.Red);
            EXPECT_EQ(got.Green, want.Green);
            EXPECT_EQ(got.Blue, want.Blue);
            // In the layout without flags the given flag cannot be stored, and the viewer falls
            // back on the block's default, which the import must not have changed.
            EXPECT_EQ(got.Flag, fourByte ? want.Flag : block.DefaultFlag);
        }
        // Builds the file that is wanted by giving the encoder the same block with the six new
        // colours. Start, format, default flag and the count of 10 remain, so equality proves that
        // none of them was adjusted to the colours written.
        block.Colours.clear();
        for (int i = 250; i < 256; ++i) {
            const auto& c = palette[static_cast<std::size_t>(i)];
            block.Colours.push_back({c.Red, c.Green, c.Blue, c.Flag});
        }
        v.Palette = block;
        EXPECT_EQ(result.Bytes, enc::EncodeView(v));
    }
    // A view without a palette block has nowhere to put the colours, and the import reports that
    // instead of adding a block.
    enc::TViewSpec bare;
    bare.Loops = {{0, 0, {Counting(4, 3, 0, false)}}};
    TImportPlan plan;
    plan.Palette = palette;
    EXPECT_EQ(ErrorOf([&] { imp::ApplyImport(enc::EncodeView(bare), res::lkView, false, plan); }),
              imp::kNoPaletteBlock);
}

// A cell of a compression that is not read is written raw when it changes, with a warning.
TEST(ApplyImport, CellOfAnUnreadCompressionIsWrittenRaw) {
    const TOriginal& f = Generated("view");
    const TReadFile before = Read(f.Bytes, f.Kind, false);
    // Loop 3, cell 0 is stored with compression 0x01 at 3 x 3. The new size of 6 x 2 stays below
    // the view's maximum width of 30, so the maximum is expected to stay too.
    const TCellEdit edit = EditOf(3, 0, 44, "loop-3-cell-0.png", 6, 2);
    const auto result = imp::ApplyImport(f.Bytes, f.Kind, false, {{edit}, {}, {}});
    EXPECT_EQ(result.Warnings, std::vector<std::string>{"warning: loop 3, cell 0 is stored in a "
                                                        "compression that is not read (0x01): "
                                                        "written raw"});
    const TReadFile after = Read(result.Bytes, f.Kind, false);
    EXPECT_EQ(after.At(3, 0).Compression, 0);
    EXPECT_EQ(after.At(3, 0).Content.Pixels, edit.Content.Pixels);
    EXPECT_EQ(after.MaxWidth, before.MaxWidth);
    // The other cells keep their data bytes, including those whose data lies after the rewritten
    // one and may have moved.
    for (const TReadCell& was : before.Cells) {
        if (was.Loop != 3 || was.Cell != 0) {
            EXPECT_EQ(after.At(was.Loop, was.Cell).DataBytes, was.DataBytes);
        }
    }
    // Unchanged (its pixels read as 0), it stays as it is.
    TCellEdit same = EditOf(3, 0, 0, "zeros.png", 3, 3);
    // EditOf sets the first pixel to 1, which would count as a change; with 0 the image equals
    // what the viewer reads from this cell.
    same.Content.Pixels[0] = 0;
    // Equal bytes prove that the cell was not converted to raw: its real data survives although
    // the edit shows nothing but zeros.
    EXPECT_EQ(imp::ApplyImport(f.Bytes, f.Kind, false, {{same}, {}, {}}).Bytes, f.Bytes);
}

TEST(ApplyImport, RefusesEditsThatDoNotFit) {
    const TOriginal& f = Generated("view");
    // Loop 0 of this view has two cells, 0 and 1, on which the plans below depend. This one gives
    // 11 pixels for a size of 4 x 3.
    TCellEdit bad = EditOf(0, 0, 1, "a.png");
    bad.Content.Pixels.pop_back();
    TImportPlan added;
    // A count of 4 adds cells 2 and 3, but the image is for 3 alone, so cell 2 would have no
    // content.
    added.CellCounts[0] = 4;
    added.Edits = {EditOf(0, 3, 1, "a.png")};
    TImportPlan mixed;
    // A count of 1 removes cell 1, which the same plan edits. The edit is refused rather than
    // dropped.
    mixed.CellCounts[0] = 1;
    mixed.Edits = {EditOf(0, 1, 1, "a.png")};
    TImportPlan twice;
    twice.CellCounts[0] = 3;
    // Two edits for a cell that is being added conflict just as they do for one that exists, with
    // both sources named.
    twice.Edits = {EditOf(0, 2, 1, "a.png"), EditOf(0, 2, 2, "b.png")};
    struct TCase {
        TImportPlan Plan;
        std::string Error;
    };
    for (const TCase& c : {
             TCase{{{EditOf(1, 3, 1, "a.png")}, {}, {}},
                   "There is no loop 1, cell 3 in the resource"},
             TCase{{{EditOf(9, 0, 1, "a.png")}, {}, {}}, "There is no loop 9 in the view"},
             TCase{{{bad}, {}, {}}, "loop 0, cell 0: 11 pixels given for a cell of 4 x 3"},
             TCase{added, "loop 0, cell 2 is added but no image gives it"},
             TCase{mixed, "There is no loop 0, cell 1 in the resource"},
             TCase{twice, "loop 0, cell 2 is given two different images: a.png and b.png"},
         })
        EXPECT_EQ(ErrorOf([&] { imp::ApplyImport(f.Bytes, f.Kind, false, c.Plan); }), c.Error);
}

TEST(NewResource, ViewsAndPicturesReadBackAsGiven) {
    res::TPalette palette{};
    palette[5] = {1, 50, 60, 70};
    // One cell is 4 x 3 and the other 70 x 2, so the expected maximum of 70 x 3 takes its width
    // from one and its height from the other.
    const TCellEdit a = EditOf(0, 0, 5, "a"), b = EditOf(0, 1, 7, "b", 70, 2);
    TCellContent shifted = a.Content;
    shifted.XShift = -3;
    shifted.Transparent = 5;
    for (const auto kind : {imp::nkView, imp::nkPicture}) {
        // The view gets an empty loop between two filled ones, so that a loop without cells must
        // keep its number and the last image is found in loop 2. A picture has a single list of
        // cells.
        const auto loops =
            kind == imp::nkView
                ? std::vector<std::vector<TCellContent>>{{shifted, b.Content}, {}, {a.Content}}
                : std::vector<std::vector<TCellContent>>{{shifted, b.Content}};
        const TBytes file = imp::NewResource(kind, loops, palette);
        const auto lk = kind == imp::nkView ? res::lkView : res::lkPicture;
        const TReadFile r = Read(file, lk, false);
        EXPECT_EQ(r.MaxWidth, 70);
        EXPECT_EQ(r.MaxHeight, 3);
        for (std::size_t l = 0; l < loops.size(); ++l)
            for (std::size_t c = 0; c < loops[l].size(); ++c) {
                // At throws if the cell is absent, so this also tests that the loops and cells
                // kept their order.
                const TReadCell& cell = r.At(static_cast<int>(l), static_cast<int>(c));
                EXPECT_EQ(cell.Content.Pixels, loops[l][c].Pixels);
                // A new resource has no earlier cell to take values from: unset shifts and
                // transparent colours become 0. The first cell sets -3 and 5, which shows that
                // given values are stored.
                EXPECT_EQ(cell.Content.XShift, loops[l][c].XShift.value_or(0));
                EXPECT_EQ(cell.Content.Transparent, loops[l][c].Transparent.value_or(0));
            }
        TResourceState s;
        s.LoadBytes(lk, file, false);
        s.ApplyEmbeddedPalette();
        // Entry 5 was given as 1, 50, 60, 70, and 50 is its red, which would come out as another
        // number if the entry's bytes were written in the wrong order.
        EXPECT_EQ(s.Palette[5].Red, 50);
        // Importing its own cells into it changes nothing.
        EXPECT_EQ(imp::ApplyImport(file, lk, false, Unchanged(r)).Bytes, file);
    }
}
