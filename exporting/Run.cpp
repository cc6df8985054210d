#include "exporting/Run.h"

#include "exporting/Description.h"
#include "exporting/Export.h"
#include "exporting/OutputFile.h"
#include "exporting/Staging.h"
#include "exporting/Texts.h"
#include "resources/ErrorTexts.h"
#include "resources/Standalone.h"
#include "rtl/Path.h"

#include <optional>
#include <ostream>

namespace exporting {

namespace {

// Prints each warning as an error line; returns the exit status they give: 1 with --strict.
int ReportWarnings(const TWarnings& warnings, bool strict, std::ostream& err) {
    for (const TWarning& w : warnings)
        err << ErrorLine(w.File, w.Text) << '\n';
    return strict && !warnings.empty() ? 1 : 0;
}

void Append(TWarnings& to, const TWarnings& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// Whether error says that the resource has no image to give (no loops, no cells, no pixels): the
// errors that a standalone file read without its prefix gives.
bool SaysNothingToExport(const EFileError& error) {
    const std::string text = error.what();
    for (const char* nothing : {res::kViewHasNoLoops, res::kLoopHasNoCells, res::kPictureHasNoCells,
                                kCellHasNoPixels, kNoPixelsForSheet, kNoCellsToAnimate})
        if (text == nothing) return true;
    return false;
}

// Every file this run would write, checked before any work so that nothing is half done; what
// killed exports left in their folders is removed.
void RequireOutputsFree(const TExportOptions& options) {
    for (const std::string& name : OutputNames(options))
        ForFile(name, [&] { RequireFree(name, options.Force); });
    for (const std::string& name : OutputNames(options))
        RemoveLeftovers(rtl::ExtractFilePath(name));
}

int RunOnce(const TExportOptions& options, std::ostream& out, std::ostream& err) {
    TWarnings warnings;
    try {
        RequireOutputsFree(options);
        res::TResourceState state;
        warnings = LoadForExport(options, state);
        if (options.Info) {
            int cut = 0, unreadable = 0;
            out << ForFile(options.Resource, [&] {
                return ResourceInfoJson(state, options.Strict, &cut, &unreadable);
            }) << '\n';
            if (unreadable > 0)
                warnings.push_back({options.Resource, UnreadableRecordsText(unreadable)});
            if (cut > 0) warnings.push_back({options.Resource, CutCellsText(cut)});
            return ReportWarnings(warnings, options.Strict, err);
        }
        if (!options.Output.empty()) Append(warnings, WriteChosenImage(options, state));
        if (!options.Sheet.empty()) Append(warnings, WriteSheet(options, state));
        if (!options.PaletteOut.empty()) WritePaletteOut(options, state);
        return ReportWarnings(warnings, options.Strict, err);
    } catch (const EFileError& e) {
        ReportWarnings(warnings, options.Strict, err);
        const std::string hint =
            SaysNothingToExport(e) ? StandaloneHintOf(options, e.File, "; ") : "";
        err << ErrorLine(e.File, e.what() + hint) << '\n';
        return 1;
    }
}

// A thumbnailer meets files with and without the standalone prefix and takes the reading that
// the one guess gives (res::GuessStandalone): a file that reads plainly is never read another
// way, whatever then becomes of its thumbnail (a cell of no pixels or over the limit, an output
// that cannot be written); a file that cannot be opened or read at all is reported as read
// plainly.
bool ThumbnailWantsPrefix(const TExportOptions& options) {
    try {
        return res::GuessStandalone(options.Resource, ResourceKindOf(options), options.MaxPixels,
                                    options.MaxFileBytes);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

int RunExport(const TExportOptions& options, std::ostream& out, std::ostream& err) {
    if (options.Thumbnail == 0 || options.Standalone) return RunOnce(options, out, err);
    TExportOptions chosen = options;
    chosen.Standalone = ThumbnailWantsPrefix(options);
    return RunOnce(chosen, out, err);
}

} // namespace exporting
