#pragma once

// Exports to files: the resource and palettes loaded as the viewer holds them, the names of an
// export's outputs, and the writers that the command line and the window share, which put the
// bytes of an export (ExportBytes.h) into their files.

#include "exporting/ExportBytes.h"
#include "exporting/FileError.h"
#include "exporting/Options.h"
#include "resources/ResourceState.h"

#include <string>
#include <vector>

namespace exporting {

// "warning: loop L, cell C: the data ends early, N of M pixels missing (index 0)"; a picture's
// cells have no loop.
std::string CutCellText(res::LoadedKind kind, const res::TDecodedCell& frame);
// "warning: the palette ends early, N of K colours missing (left as they were)", or for a block
// cut short "warning: the palette block ends early, no colours read".
std::string CutPaletteText(const res::TPaletteShortfall& shortfall);
// The warnings about the frames among frames whose data ended early.
void AddCutCells(TWarnings& warnings, const std::string& file, res::LoadedKind kind,
                 const std::vector<res::TDecodedCell>& frames);

// The JSON file written beside a sheet: its name with the extension .json.
std::string SheetJsonName(const std::string& sheet);

// Every file a run of options would write: the image, the sheet and its JSON, the palette.
std::vector<std::string> OutputNames(const TExportOptions& options);

// The first output of options whose name leads to the same file as an earlier one, or "" when
// all are different. Names are compared as paths (after "." and "..", links of folders that
// exist followed), not as text.
std::string CollidingOutput(const TExportOptions& options);

// The kind of the resource: the option's, or else the one its file name says.
res::LoadedKind ResourceKindOf(const TExportOptions& options);

// Applies the palette files in the order given, as "Load Palette" applies them. Returns a warning
// for each that ended early.
TWarnings LoadPalettes(const TExportOptions& options, res::TResourceState& state);

// Loads the resource and applies its own palette block, as the viewer does. Returns a warning
// when that block ended early.
TWarnings LoadResource(const TExportOptions& options, res::TResourceState& state);

// Palettes, then the resource (if one is named) with its own palette block, as the viewer
// would hold them.
TWarnings LoadForExport(const TExportOptions& options, res::TResourceState& state);

// What may be wrong with the resource of options when file, an error's or a warning's, is that
// resource read without --standalone and it reads cleanly with the prefix skipped: separator and
// kStandaloneHint; else "".
std::string StandaloneHintOf(const TExportOptions& options, const std::string& file,
                             const std::string& separator);

// The writers that the command line and the window share. Each writes the held resource's
// colours and cells as options say, to the names options give, atomically; an existing file is
// replaced only with options.Force. Errors name the file they concern (EFileError).
// The chosen cell (options.Loop, options.Cell) to options.Output as .bmp or .png, or the chosen
// loop (a picture's cells) as .gif. Returns a warning for each cell whose data ended early.
TWarnings WriteChosenImage(const TExportOptions& options, res::TResourceState& state);
// Every cell on one PNG at options.Sheet, with its JSON beside it; warnings as above.
TWarnings WriteSheet(const TExportOptions& options, res::TResourceState& state);
// The 256 colours in force to options.PaletteOut.
void WritePaletteOut(const TExportOptions& options, const res::TResourceState& state);

} // namespace exporting
