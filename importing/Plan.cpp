/*
 * Reads the input files and turns them into cell edits held in memory. TImporter takes the inputs
 * in order, sends each to a reader by its kind, converts the images to palette indices and gathers
 * edits, cell counts and warnings in one result. A record of which input gave which cell is shared
 * by all inputs, so two of them cannot set the same cell. PlanNew reads its sheet through the same
 * ReadSheet, but builds its loops from nothing, with no original cells to compare with. A refused
 * input throws, so a plan is returned only when every input was accepted.
 */
#include "importing/Plan.h"

#include "importing/CellPng.h"
#include "importing/Colours.h"
#include "importing/GifIn.h"
#include "importing/Images.h"
#include "importing/SheetJson.h"
#include "importing/Texts.h"
#include "resources/CellChoice.h"
#include "resources/Placement.h"
#include "resources/ResourceKind.h"
#include "rtl/FileError.h"
#include "rtl/Path.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <limits>
#include <map>
#include <regex>

namespace imp {

namespace {

using rtl::ForFile;

// A name of the exporter's, and the numbers it carries.
struct TNamed {
    // Loop stays 0 for a picture.
    int Loop = 0, Cell = 0;
};

// A number of a file name; numbers too long for an int are outside every resource.
int NumberIn(const std::string& digits) {
    int value = 0;
    const auto [at, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The largest int is returned rather than an error, so that RequireLoop and RequireCell refuse
    // the number as they do one that is merely too high.
    if (ec != std::errc() || at != digits.data() + digits.size())
        return std::numeric_limits<int>::max();
    return value;
}

// Compiles each pattern once per thread and keeps it. The key is the pointer, not the characters,
// so callers must pass string literals: a reused buffer with new text would get the old regex
// back. The reference stays valid as the map grows.
const std::regex& Pattern(const char* text) {
    thread_local std::map<const char*, std::regex> patterns;
    auto [at, fresh] = patterns.try_emplace(text);
    if (fresh) at->second = std::regex(text, std::regex::icase | std::regex::ECMAScript);
    return at->second;
}

// The cell a PNG's name gives: loop-L-cell-C.png (--all), NAME-loopL-cellC.png (the window, with
// -xN after it at a zoom), or for a picture cell-C.png and NAME-cellC.png.
std::optional<TNamed> CellPngNamed(const std::string& file, bool view) {
    const std::string name = rtl::ExtractFileName(file);
    std::smatch m;
    // regex_match needs the whole name to fit. "knight-loop2-cell3-x4.png" gives loop 2 and cell
    // 3; the zoom is allowed but not used.
    if (view && (std::regex_match(name, m, Pattern(R"(loop-(\d+)-cell-(\d+)\.png)")) ||
                 std::regex_match(name, m, Pattern(R"(.*-loop(\d+)-cell(\d+)(-x\d+)?\.png)"))))
        return TNamed{NumberIn(m[1]), NumberIn(m[2])};
    if (!view && (std::regex_match(name, m, Pattern(R"(cell-(\d+)\.png)")) ||
                  std::regex_match(name, m, Pattern(R"(.*-cell(\d+)(-x\d+)?\.png)"))))
        return TNamed{0, NumberIn(m[1])};
    return std::nullopt;
}

// The loop a GIF's name gives: loop-L.gif and NAME-loopL.gif, or a picture's cells.gif and
// NAME-cells.gif.
std::optional<int> LoopGifNamed(const std::string& file, bool view) {
    const std::string name = rtl::ExtractFileName(file);
    std::smatch m;
    // The loop comes from the name only for a view. A picture's names carry no loop number and
    // give loop 0.
    if (view && (std::regex_match(name, m, Pattern(R"(loop-(\d+)\.gif)")) ||
                 std::regex_match(name, m, Pattern(R"(.*-loop(\d+)(-x\d+)?\.gif)"))))
        return NumberIn(m[1]);
    if (!view && (std::regex_match(name, m, Pattern(R"(cells\.gif)")) ||
                  std::regex_match(name, m, Pattern(R"(.*-cells(-x\d+)?\.gif)"))))
        return 0;
    return std::nullopt;
}

std::string LowerExt(const std::string& name) {
    std::string ext = rtl::ExtractFileExt(name);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// The sheet's cells, each cut from its PNG and shrunk to the cell's own pixels, with the shifts
// in the cell's pixels.
struct TSheetCells {
    // Images[i] belongs to Json.Cells[i]. The shifts in Json are still multiplied by Json.Scale,
    // and whoever uses them must divide.
    TSheetJson Json;
    std::vector<TInputImage> Images;
};

class TImporter {
  public:
    // State must be loaded already, since View is fixed here from its kind. The options, state and
    // colours are held by reference and must outlive the importer.
    TImporter(const TImportOptions& options, res::TResourceState& state,
              const res::TPalette& colours)
        : Options(options), State(state), Colours(colours), View(state.Kind == res::lkView) {}

    // Moves the result out, so an importer can be run only once.
    TPlanned Run() {
        for (const std::string& input : Options.Inputs)
            ForFile(input, [&] { Input(input); });
        return std::move(Out);
    }

    // The sheet's cells cut and shrunk; shared with building a new resource.
    static TSheetCells ReadSheet(const std::string& file, const TImportOptions& options) {
        TSheetCells sheet;
        sheet.Json =
            ReadSheetJson(ReadInputFile(file, std::min(options.MaxFileBytes, kMaxSheetJsonBytes)));
        const std::string& image = sheet.Json.Image;
        // The image must be a bare file name, because it is looked up in the JSON's own folder.
        // "art/a.png" differs from its ExtractFileName and is refused; "." and ".." hold no
        // separator, so they are tested separately.
        if (image.empty() || image == "." || image == ".." || rtl::ExtractFileName(image) != image)
            throw EInputError(kSheetImageName);
        const std::string png = rtl::ExtractFilePath(file) + image;
        // The PNG gets its own ForFile, so that its errors name the image rather than the JSON
        // that refers to it.
        const TInputImage whole = ForFile(png, [&] {
            return ReadPng(ReadInputFile(png, options.MaxFileBytes), options.MaxPixels);
        });
        sheet.Images =
            ForFile(png, [&] { return CutSheetCells(whole, sheet.Json, options.MaxPixels); });
        return sheet;
    }

  private:
    const TImportOptions& Options;
    res::TResourceState& State;
    const res::TPalette& Colours;
    const bool View;
    TPlanned Out;
    // The input that gave each loop and cell so far, kept across all inputs of the run.
    std::map<std::pair<int, int>, std::string> Sources;

    int Loops() const { return res::CountLoops(State); }
    // A loop past the end counts as one of no cells, which lets Sheet handle loops it is about to
    // add without a special case.
    int CellsOf(int loop) const { return loop < Loops() ? res::CountCells(State, loop) : 0; }
    std::string Label(int loop, int cell) const { return CellLabel(View ? loop : -1, cell); }

    void RequireLoop(int loop) const {
        if (loop >= Loops()) throw EInputError(LoopOutsideText(loop, Loops()));
    }
    // Must pass before ChooseCell is called for a cell named by an input. For a picture the loop
    // is not tested by itself, but a loop it lacks has no cells and so fails the cell test.
    void RequireCell(int loop, int cell) const {
        if (View) RequireLoop(loop);
        if (cell >= CellsOf(loop))
            throw EInputError(CellOutsideText(Label(loop, cell), CellsOf(loop)));
    }

    void Input(const std::string& input) {
        std::error_code ec;
        // Folders are tested first, so one called "cells.png" is still read as a folder. With the
        // error code a failed test gives false instead of throwing, and the path goes on to be
        // judged by its extension.
        if (std::filesystem::is_directory(input, ec)) return Folder(input);
        const std::string ext = LowerExt(input);
        if (ext == ".json") return Sheet(input);
        if (ext == ".gif") return Gif(input);
        if (ext == ".png") return CellPng(input);
        throw EInputError(kNotAnInput);
    }

    // The cell as it is, decoded; none for a cell past the loop's end or of no pixels.
    std::optional<res::TDecodedCell> Original(int loop, int cell) const {
        if (cell >= CellsOf(loop)) return std::nullopt;
        res::TDecodedCell decoded = res::DecodeChosenCell(State, loop, cell);
        if (decoded.Image.Empty()) return std::nullopt;
        return decoded;
    }

    // The transparent index for a cell that may not exist yet. A cell past the end borrows the
    // last cell's, so in a loop of five cells, cell 7 takes that of cell 4; a loop without cells
    // gives 0.
    std::uint8_t TransparentOf(int loop, int cell) const {
        const int cells = CellsOf(loop);
        if (cells == 0) return 0;
        return res::ChooseCell(State, loop, std::min(cell, cells - 1)).Record->Transparent;
    }

    // Builds a cell's content from an image for sheets and GIFs; the shifts are left to the
    // caller. RequireRecordSize comes first, ahead of the narrowing of width and height to 16 bits
    // further down.
    TCellContent Content(const TInputImage& image, int loop, int cell,
                         std::optional<std::uint8_t> transparent, const std::string& source) {
        RequireRecordSize(image, Label(loop, cell));
        const std::optional<res::TDecodedCell> original = Original(loop, cell);
        TColourTarget target;
        target.Palette = &Colours;
        // Points into the local copy above, which has to live until ToIndices is done.
        target.Original = original ? &original->Image : nullptr;
        target.Transparent = transparent.value_or(TransparentOf(loop, cell));
        target.Nearest = Options.Nearest;
        target.Cell = Label(loop, cell);
        TIndexedCell indexed = ToIndices(image, target);
        for (std::string& w : indexed.Warnings)
            Out.Warnings.push_back({source, std::move(w)});
        TCellContent content;
        content.Width = static_cast<std::uint16_t>(image.Width);
        content.Height = static_cast<std::uint16_t>(image.Height);
        content.Pixels = std::move(indexed.Pixels);
        // Holds what the caller gave, not the index used for matching. A GIF gives none, so its
        // content says none although the matching used the current cell's index.
        content.Transparent = transparent;
        return content;
    }

    void AddEdit(int loop, int cell, TCellContent content, const std::string& source) {
        // try_emplace keeps the first source when the cell is already taken, so the error can name
        // the earlier input. It is thrown before the second edit is added.
        const auto [at, fresh] = Sources.try_emplace({loop, cell}, source);
        if (!fresh) throw EInputError(SameCellTwiceText(Label(loop, cell), at->second));
        Out.Plan.Edits.push_back({loop, cell, std::move(content), source});
    }

    void CellPng(const std::string& file) {
        std::optional<TNamed> named;
        // A given Cell overrides the file's name, with loop 0 when no Loop is given. A Loop
        // without a Cell has no effect here, and the name decides.
        if (Options.Cell) named = TNamed{Options.Loop.value_or(0), *Options.Cell};
        if (!named) named = CellPngNamed(file, View);
        if (!named) throw EInputError(kNoNameMatch);
        CellPngAt(file, named->Loop, named->Cell);
    }

    // A PNG can only replace a cell that exists, whereas a sheet or GIF may add cells. The check
    // therefore comes before the record is fetched and the file read.
    void CellPngAt(const std::string& file, int loop, int cell) {
        RequireCell(loop, cell);
        const res::TCellRecord record = *res::ChooseCell(State, loop, cell).Record;
        const std::optional<res::TDecodedCell> original = Original(loop, cell);
        TCellPngTarget target;
        target.Palette = &Colours;
        target.Record = &record;
        target.Original = original ? &original->Image : nullptr;
        target.Nearest = Options.Nearest;
        target.Cell = Label(loop, cell);
        target.MaxPixels = Options.MaxPixels;
        TCellFromPng made = CellFromPng(ReadInputFile(file, Options.MaxFileBytes), target);
        for (std::string& w : made.Warnings)
            Out.Warnings.push_back({file, std::move(w)});
        AddEdit(loop, cell, std::move(made.Content), file);
    }

    void Folder(const std::string& folder) {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            std::error_code ec;
            if (!entry.is_regular_file(ec) || name.starts_with(".")) continue;
            // Only the names that --all writes are taken. Others, such as
            // "knight-loop0-cell0.png", are passed over without a warning.
            const bool all = View ? std::regex_match(name, Pattern(R"(loop-\d+-cell-\d+\.png)"))
                                  : std::regex_match(name, Pattern(R"(cell-\d+\.png)"));
            if (all) files.push_back(entry.path().string());
        }
        if (files.empty()) throw EInputError(kNoCellsInFolder);
        // A directory is listed in no fixed order, so sorting makes the order of edits and the
        // first error repeatable. The order is that of text: "cell-10.png" comes before
        // "cell-2.png".
        std::sort(files.begin(), files.end());
        for (const std::string& file : files)
            ForFile(file, [&] {
                // Can be dereferenced unchecked, because the names let through above are ones
                // CellPngNamed accepts for the same View.
                const TNamed named = *CellPngNamed(file, View);
                CellPngAt(file, named.Loop, named.Cell);
            });
    }

    // A sheet replaces the whole of each loop it mentions and leaves the others alone. Within a
    // loop its cells must come as 0, 1, 2 and so on, though entries of different loops may be
    // mixed.
    void Sheet(const std::string& file) {
        const TSheetCells sheet = ReadSheet(file, Options);
        if (sheet.Json.Kind != res::KindName(State.Kind))
            throw EInputError(SheetKeyText("kind", std::string("\"") + res::KindName(State.Kind) +
                                                       "\", the original's kind"));
        std::map<int, int> next; // each loop's next cell
        int loops = Loops();
        for (std::size_t i = 0; i < sheet.Json.Cells.size(); ++i) {
            const TSheetEntry& e = sheet.Json.Cells[i];
            if (!View && e.Loop != 0)
                throw EInputError(SheetKeyText("cells[" + std::to_string(i) + "].loop",
                                               "0 in a picture's sheet"));
            // New loops may be added only one after another. With three loops in the original,
            // loop 3 is accepted and raises the limit to four, after which loop 4 is accepted too;
            // loop 4 before loop 3 is refused.
            if (e.Loop > loops) throw EInputError(LoopOutsideText(e.Loop, Loops()));
            if (e.Loop == loops) ++loops;
            // A loop's first mention creates its counter at 0. A repeated cell is also caught
            // here, as it no longer equals the expected number.
            int& expected = next[e.Loop];
            if (e.Cell != expected) throw EInputError(CellGapText(e.Loop, e.Cell, expected));
            ++expected;
            SheetCell(file, sheet, i);
        }
        // A loop of five cells for which the sheet gives three gets a count of 3. A loop new to
        // the resource had none, so it always gets an entry.
        for (const auto& [loop, cells] : next)
            if (cells != CellsOf(loop)) Out.Plan.CellCounts[loop] = cells;
    }

    void SheetCell(const std::string& file, const TSheetCells& sheet, std::size_t i) {
        const TSheetEntry& e = sheet.Json.Cells[i];
        const int scale = sheet.Json.Scale;
        const std::string label = Label(e.Loop, e.Cell);
        // Shifts must divide evenly, or the cell would move by a fraction of its pixels. At scale
        // 4 a shift of -8 becomes -2, while -6 leaves a remainder and is refused.
        if (e.XShift % scale != 0 || e.YShift % scale != 0)
            throw EInputError(ShiftScaleText(label, scale));
        TCellContent content = Content(sheet.Images[i], e.Loop, e.Cell, e.Transparent, file);
        content.XShift = ShiftOf(e.XShift / scale, label);
        content.YShift = ShiftOf(e.YShift / scale, label);
        AddEdit(e.Loop, e.Cell, std::move(content), file);
    }

    void Gif(const std::string& file) {
        // A given Loop goes before the name, so a GIF of any name can be used with it.
        std::optional<int> loop = Options.Loop;
        if (!loop) loop = LoopGifNamed(file, View);
        if (!loop) throw EInputError(kNoNameMatch);
        if (View) RequireLoop(*loop);
        GifOfLoop(file, *loop);
    }

    // Takes each frame as a picture of the whole loop's canvas and cuts out the part where that
    // cell lies. Frames past the last cell become new cells the size of the canvas.
    void GifOfLoop(const std::string& file, int loop) {
        const int cells = CellsOf(loop);
        std::vector<res::TCellRecord> records;
        for (int c = 0; c < cells; ++c)
            records.push_back(*res::ChooseCell(State, loop, c).Record);
        const res::TLoopCanvas canvas = res::PlaceOnCanvas(records);
        int scale = 1;
        const auto rectOf = [&](int frame, int width, int height) {
            // Both sides must be the same whole multiple of the canvas. On a 40 by 30 canvas, 120
            // by 90 gives scale 3, while 120 by 60 would be 3 across and 2 down and is refused.
            if (width % canvas.Width != 0 || height % canvas.Height != 0 ||
                width / canvas.Width != height / canvas.Height)
                throw EInputError(GifCanvasText(width, height, canvas.Width, canvas.Height));
            // Set through the reference capture while ReadGifCells runs, and read by Unscaled
            // afterwards, so the two must stay in this order.
            scale = width / canvas.Width;
            if (frame >= cells) return TRect{0, 0, width, height};
            const res::TCellRecord& r = records[static_cast<std::size_t>(frame)];
            const res::TCellPlace at = canvas.Places[static_cast<std::size_t>(frame)];
            // At scale 3 a cell of 10 by 8 at left 5, top 2 is cut from 15, 6 at 30 by 24.
            return TRect{at.Left * scale, at.Top * scale, r.Width * scale, r.Height * scale};
        };
        const std::vector<TInputImage> frames =
            ReadGifCells(ReadInputFile(file, Options.MaxFileBytes), Options.MaxPixels, rectOf);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const int cell = static_cast<int>(i);
            // A cell of no pixels has nothing to cut, so it stays as it is. Its frame still counts
            // towards the loop's length below.
            if (cell < cells && records[i].PixelCount() == 0) continue;
            const TInputImage image = Unscaled(frames[i], scale, Label(loop, cell));
            TCellContent content = Content(image, loop, cell, std::nullopt, file);
            if (cell >= cells) PlaceNewCell(content, records, canvas, Label(loop, cell));
            AddEdit(loop, cell, std::move(content), file);
        }
        // Fewer frames than cells shorten the loop, and more lengthen it.
        if (static_cast<int>(frames.size()) != cells)
            Out.Plan.CellCounts[loop] = static_cast<int>(frames.size());
    }

    // A cell added from a frame past the loop's end is the whole canvas, placed where the
    // canvas lies.
    static void PlaceNewCell(TCellContent& content, const std::vector<res::TCellRecord>& records,
                             const res::TLoopCanvas& canvas, const std::string& label) {
        // The sums are done in 64 bits and narrowed only by ShiftOf at the end.
        std::int64_t left = 0, top = 0;
        bool any = false;
        for (const res::TCellRecord& r : records) {
            if (r.PixelCount() == 0) continue;
            // XShift marks the middle of a cell's width and YShift its bottom edge, so half the
            // width and the full height are taken off to reach the top left corner.
            const std::int64_t l = std::int64_t{r.XShift} - r.Width / 2;
            const std::int64_t t = std::int64_t{r.YShift} - r.Height;
            // The first cell with pixels sets the corner outright. Taking the minimum with the
            // starting 0 would be wrong where every cell lies to the right of 0.
            left = any ? std::min(left, l) : l;
            top = any ? std::min(top, t) : t;
            any = true;
        }
        // The same rule turned round for the canvas. Cells of width 10 at shift 0 and width 20 at
        // shift 3 have left edges -5 and -7; the canvas starts at -7 and is 20 wide, so the new
        // shift is -7 + 10 = 3.
        content.XShift = ShiftOf(left + canvas.Width / 2, label);
        content.YShift = ShiftOf(top + canvas.Height, label);
    }
};

} // namespace

TPlanned PlanImport(const TImportOptions& options, res::TResourceState& state,
                    const res::TPalette& colours) {
    return TImporter(options, state, colours).Run();
}

// Reads only the first input, which must be there.
TNewPlan PlanNew(const TImportOptions& options, res::LoadedKind kind,
                 const res::TPalette& palette) {
    const std::string& file = options.Inputs.front();
    TNewPlan plan;
    auto& loops = plan.Loops;
    ForFile(file, [&] {
        const TSheetCells sheet = TImporter::ReadSheet(file, options);
        const bool view = kind == res::lkView;
        if (sheet.Json.Kind != res::KindName(kind))
            throw EInputError(SheetKeyText("kind", std::string("\"") + res::KindName(kind) +
                                                       "\", the output's kind"));
        for (std::size_t i = 0; i < sheet.Json.Cells.size(); ++i) {
            const TSheetEntry& e = sheet.Json.Cells[i];
            // A picture's cells all go into loop 0. For a view a negative loop becomes a huge
            // value here and fails the next test.
            const auto loop = static_cast<std::size_t>(view ? e.Loop : 0);
            if (loop > loops.size())
                throw EInputError(LoopOutsideText(e.Loop, static_cast<int>(loops.size())));
            // A loop is created by its first cell, so no loop in the plan is empty and none can be
            // skipped.
            if (loop == loops.size()) loops.emplace_back();
            const std::string label = CellLabel(view ? e.Loop : -1, e.Cell);
            // The cell number must equal the count so far, which is what lets push_back below put
            // each cell at its own index.
            if (e.Cell != static_cast<int>(loops[loop].size()))
                throw EInputError(
                    CellGapText(e.Loop, e.Cell, static_cast<int>(loops[loop].size())));
            if (e.XShift % sheet.Json.Scale != 0 || e.YShift % sheet.Json.Scale != 0)
                throw EInputError(ShiftScaleText(label, sheet.Json.Scale));
            // The null stands where the original's image would be, as a new resource has none to
            // match against.
            TColourTarget target{&palette, nullptr, e.Transparent, options.Nearest, label};
            TIndexedCell indexed = ToIndices(sheet.Images[i], target);
            for (std::string& w : indexed.Warnings)
                plan.Warnings.push_back({file, std::move(w)});
            TCellContent content;
            content.Width = static_cast<std::uint16_t>(sheet.Images[i].Width);
            content.Height = static_cast<std::uint16_t>(sheet.Images[i].Height);
            content.Pixels = std::move(indexed.Pixels);
            content.XShift = ShiftOf(e.XShift / sheet.Json.Scale, label);
            content.YShift = ShiftOf(e.YShift / sheet.Json.Scale, label);
            content.Transparent = e.Transparent;
            loops[loop].push_back(std::move(content));
        }
    });
    return plan;
}

} // namespace imp
