/*
 * Carries out one import from the options to the written file. RunImport checks the output path
 * first, has ImportToBytes build the whole result in memory, and writes it last. Both ways of
 * building apply the palette files, plan the cells against the colours in force and then make the
 * bytes; ImportInto also loads the original and passes its bytes on. Warnings travel with the
 * result in the order they arose, and an EFileError becomes one line of text and exit code 1.
 */
#include "importing/Run.h"

#include "exporting/Export.h"
#include "exporting/OutputFile.h"
#include "exporting/Texts.h"
#include "importing/Images.h"
#include "importing/PaletteIn.h"
#include "importing/Texts.h"
#include "resources/CellChoice.h"
#include "resources/ResourceKind.h"
#include "rtl/FileError.h"
#include "rtl/Printable.h"

#include <algorithm>
#include <filesystem>
#include <ostream>

namespace imp {

namespace {

using rtl::ForFile;

// The colours in force read from palette files onto state, with their warnings.
std::vector<TImportWarning> ApplyPalettes(const TImportOptions& options,
                                          res::TResourceState& state) {
    // The exporter's own loader is used, so palettes act the same in both directions. Only
    // Palettes is filled in; the other options keep their defaults.
    exporting::TExportOptions palettes;
    palettes.Palettes = options.Palettes;
    std::vector<TImportWarning> warnings;
    for (const exporting::TWarning& w : exporting::LoadPalettes(palettes, state))
        warnings.push_back({w.File, w.Text});
    return warnings;
}

res::TPalette ReadPaletteBlock(const TImportOptions& options) {
    return ForFile(options.PaletteBlock, [&] {
        return ReadPaletteFile(options.PaletteBlock,
                               ReadInputFile(options.PaletteBlock,
                                             std::min(options.MaxFileBytes, kMaxPaletteFileBytes)));
    });
}

// A kind given in the options goes before the one the name suggests. With neither, the error names
// that file.
res::LoadedKind KindOf(const TImportOptions& options, const std::string& name) {
    if (options.Kind) return *options.Kind;
    if (const auto kind = res::KindFromFileName(name)) return *kind;
    throw rtl::EFileError(name, exporting::kNoKindByName);
}

// Reads every loop and cell record of the original, so that a record outside its data is refused
// naming the original rather than the input that first asked for it.
void ReadEveryRecord(const res::TResourceState& state) {
    for (int loop = 0; loop < res::CountLoops(state); ++loop)
        for (int cell = 0; cell < res::CountCells(state, loop); ++cell)
            (void)res::ChooseCell(state, loop, cell);
}

TImportOutcome ImportInto(const TImportOptions& options) {
    res::TResourceState state;
    state.MaxCellPixels = options.MaxPixels;
    state.MaxFileBytes = options.MaxFileBytes;
    // Palette files are applied before the original is loaded, and its embedded palette after.
    // Swapping the two steps could change which colours are in force.
    std::vector<TImportWarning> warnings = ApplyPalettes(options, state);
    const res::LoadedKind kind = KindOf(options, options.Into);
    // The bytes are kept beside the loaded state because ApplyImport works from them, not from
    // state.
    const TBytes original = ForFile(options.Into, [&] {
        TBytes bytes = ReadInputFile(options.Into, options.MaxFileBytes);
        state.LoadBytes(kind, bytes, options.Standalone);
        ReadEveryRecord(state);
        const res::TPaletteShortfall shortfall = state.ApplyEmbeddedPalette();
        if (shortfall.Any())
            warnings.push_back({options.Into, exporting::CutPaletteText(shortfall)});
        return bytes;
    });
    std::optional<res::TPalette> block;
    if (!options.PaletteBlock.empty()) block = ReadPaletteBlock(options);
    // Images are matched against the colours the file will show: the new block's, where given.
    TPlanned planned = PlanImport(options, state, block ? *block : state.Palette);
    // Set after planning, since PlanImport fills in only the cells. It stays empty when no block
    // file was given, which tells that case apart from a block of black colours.
    planned.Plan.Palette = block;
    warnings.insert(warnings.end(), planned.Warnings.begin(), planned.Warnings.end());
    TImportResult result = ForFile(options.Into, [&] {
        return ApplyImport(original, kind, options.Standalone, planned.Plan);
    });
    for (std::string& w : result.Warnings)
        warnings.push_back({options.Into, std::move(w)});
    return {std::move(result.Bytes), std::move(warnings)};
}

TImportOutcome ImportNew(const TImportOptions& options) {
    // There is no original to name the kind, so the output's name is used.
    const res::LoadedKind kind = KindOf(options, options.Output);
    res::TResourceState state;
    state.MaxCellPixels = options.MaxPixels;
    std::vector<TImportWarning> warnings = ApplyPalettes(options, state);
    // A block file replaces the colours of the palette files entirely, though those are still read
    // and their warnings kept. The same palette serves for matching and for the new resource, so
    // the indices fit the colours stored with them.
    const res::TPalette palette =
        options.PaletteBlock.empty() ? state.Palette : ReadPaletteBlock(options);
    TNewPlan planned = PlanNew(options, kind, palette);
    warnings.insert(warnings.end(), planned.Warnings.begin(), planned.Warnings.end());
    TBytes bytes = ForFile(options.Output, [&] {
        return NewResource(kind == res::lkView ? nkView : nkPicture, planned.Loops, palette);
    });
    return {std::move(bytes), std::move(warnings)};
}

// Compares resolved paths, so "art/../a.v56" and "a.v56" count as the same file. The weak form is
// needed because the output may not exist yet.
bool SamePath(const std::string& a, const std::string& b) {
    std::error_code ec;
    return std::filesystem::weakly_canonical(a, ec) == std::filesystem::weakly_canonical(b, ec);
}

// The result is an exit code that counts any warning as failure. Only the strict path uses it.
int Report(const std::vector<TImportWarning>& warnings, std::ostream& err) {
    for (const TImportWarning& w : warnings)
        err << ImportErrorLine(w.File, w.Text) << '\n';
    return warnings.empty() ? 0 : 1;
}

} // namespace

std::string ImportErrorLine(const std::string& file, const std::string& text) {
    return "pixmoor-import: " + rtl::Printable(file) + ": " + text;
}

TImportOutcome ImportToBytes(const TImportOptions& options) {
    return options.New ? ImportNew(options) : ImportInto(options);
}

int RunImport(const TImportOptions& options, std::ostream& err) {
    // Declared outside the try so that the handler can still print the warnings when the write
    // fails. If building the result fails, it is still empty.
    std::vector<TImportWarning> warnings;
    try {
        // Tested before RequireFree, so that writing onto the original is reported as such and not
        // as an output that merely exists.
        if (!options.New && SamePath(options.Into, options.Output) && !options.Force)
            throw rtl::EFileError(options.Output, kSameAsOriginal);
        // Checked before the work starts, so that an output already in the way is reported without
        // reading the inputs.
        ForFile(options.Output, [&] { exporting::RequireFree(options.Output, options.Force); });
        TImportOutcome result = ImportToBytes(options);
        warnings = std::move(result.Warnings);
        // With --strict a warning fails the run before anything is written.
        if (options.Strict && !warnings.empty()) return Report(warnings, err);
        ForFile(options.Output, [&] {
            exporting::WriteFileAtomically(options.Output, result.Bytes, options.Force);
        });
        Report(warnings, err);
        // Without strict, warnings are printed but the run still succeeds.
        return 0;
    } catch (const rtl::EFileError& e) {
        Report(warnings, err);
        err << ImportErrorLine(e.File, e.what()) << '\n';
        return 1;
    }
}

} // namespace imp
