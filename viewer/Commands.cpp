// The window's keys and Image1's context menu: zoom, checkerboard, animation, copy and export.

#include "viewer/Commands.h"

#include "exporting/Export.h"
#include "exporting/Names.h"
#include "exporting/OutputFile.h"
#include "exporting/Texts.h"
#include "resources/ErrorTexts.h"
#include "resources/Errors.h"
#include "rtl/FileError.h"
#include "rtl/IoError.h"
#include "rtl/Path.h"
#include "rtl/Printable.h"
#include "viewer/Unit1.h"

#include <QKeySequence>
#include <QWidget>
#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace viewer {

namespace {

const TExportDef kExportCell{"Export Cell", exporting::kUseCell};
const TExportDef kExportLoop{"Export Loop as GIF", exporting::kUseAnimation};
const TExportDef kExportSheet{"Export Sheet", exporting::kUseSheet};

// The extension an export adds to a name typed without one: its filter's first.
std::string FirstExtension(const TExportDef& def) {
    const std::string filter = exporting::DialogFilter(def.Uses);
    const auto star = filter.find("*.");
    return filter.substr(star + 1, filter.find('|', star) - star - 1);
}

// Writes the export; says which of its cells' data ended early, as the exporter warns of them.
exporting::TWarnings WriteExport(const exporting::TExportOptions& options,
                                 res::TResourceState& state) {
    if (!options.Sheet.empty()) return exporting::WriteSheet(options, state);
    return exporting::WriteChosenImage(options, state);
}

std::string SpeedCaption(int framesPerSecond) {
    return std::to_string(framesPerSecond) + " Frames a Second";
}

} // namespace

std::string ReplaceQuestion(const std::vector<std::string>& existing) {
    if (existing.size() == 1)
        return rtl::Printable(existing.front()) + " already exists.\nReplace it?";
    std::string question = "These files already exist:";
    for (const std::string& name : existing)
        question += "\n" + rtl::Printable(name);
    return question + "\nReplace them?";
}

bool Exists(const std::string& name) {
    struct stat st {};
    return ::lstat(name.c_str(), &st) == 0;
}

TWindowCommands::TWindowCommands(forms::TApplication& app, QWidget* window, forms::TControl& image)
    : ZoomIn(app, window, "Zoom In", {QKeySequence("Ctrl+="), QKeySequence("Ctrl++")}),
      ZoomOut(app, window, "Zoom Out", {QKeySequence("Ctrl+-")}),
      ActualSize(app, window, "Actual Size", {QKeySequence("Ctrl+0")}),
      ZoomToFit(app, window, "Zoom to Fit", {QKeySequence("Ctrl+9")}),
      Checkerboard(app, window, "Checkerboard", {QKeySequence("T")}, true),
      Play(app, window, "Play", {QKeySequence("P")}, true),
      CopyCell(app, window, "Copy Cell", {QKeySequence("Ctrl+C")}),
      ExportCell(app, window, "Export Cell...", {QKeySequence("Ctrl+E")}),
      ExportLoop(app, window, "Export Loop as GIF...", {QKeySequence("Ctrl+G")}),
      ExportSheet(app, window, "Export Sheet...", {QKeySequence("Ctrl+Shift+E")}),
      NextFile(app, window, "Next File", {QKeySequence(Qt::Key_PageDown)}),
      PreviousFile(app, window, "Previous File", {QKeySequence(Qt::Key_PageUp)}),
      OpenCellWindow(app, window, "Open Cell Window", {QKeySequence("Ctrl+I")}),
      ShowImageMenu(app, window, "Image Menu",
                    {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)}),
      ImageMenu(app, image), SaveDialog1(window), Exports(window), Animation(app, Play, Speeds) {
    for (std::size_t i = 0; i < kAnimationSpeeds.size(); ++i)
        Speeds[i] = std::make_unique<forms::TAction>(app, window, SpeedCaption(kAnimationSpeeds[i]),
                                                     std::vector<QKeySequence>{}, true);
    Animation.SetSpeed(kDefaultFramesPerSecond);
    for (forms::TAction* action : {&ZoomIn, &ZoomOut, &ActualSize, &ZoomToFit})
        ImageMenu.Add(*action);
    ImageMenu.AddSeparator();
    ImageMenu.Add(Checkerboard);
    ImageMenu.AddSeparator();
    ImageMenu.Add(Play);
    std::vector<forms::TAction*> speeds;
    for (const auto& speed : Speeds)
        speeds.push_back(speed.get());
    ImageMenu.AddChoices("Speed", speeds);
    ImageMenu.AddSeparator();
    for (forms::TAction* action : {&CopyCell, &ExportCell, &ExportLoop, &ExportSheet})
        ImageMenu.Add(*action);
    ImageMenu.AddSeparator();
    ImageMenu.Add(OpenCellWindow);
}

void TWindowCommands::AddExportKeysTo(QWidget* window) {
    for (forms::TAction* action : {&ExportCell, &ExportLoop, &ExportSheet})
        window->addAction(action->Action());
}

void TForm1::CreateCommands() {
    FCommands = std::make_unique<TWindowCommands>(Application(), Window(), Image1);
    TWindowCommands& c = *FCommands;
    c.ZoomIn.OnExecute = [this](forms::TControl*) { Image1.SetZoom(Image1.Zoom() + 1); };
    c.ZoomOut.OnExecute = [this](forms::TControl*) { Image1.SetZoom(Image1.Zoom() - 1); };
    c.ActualSize.OnExecute = [this](forms::TControl*) { Image1.SetZoom(1); };
    c.ZoomToFit.OnExecute = [this](forms::TControl*) { Image1.SetZoom(Image1.FitZoom()); };
    c.Checkerboard.OnExecute = [this](forms::TControl*) {
        Image1.SetCheckerboard(FCommands->Checkerboard.Checked());
    };
    c.Play.OnExecute = [this](forms::TControl*) {
        if (FCommands->Play.Checked())
            StartAnimation();
        else
            StopAnimation();
    };
    for (std::size_t i = 0; i < kAnimationSpeeds.size(); ++i)
        c.Speeds[i]->OnExecute = [this, i](forms::TControl*) {
            SetAnimationSpeed(kAnimationSpeeds[i]);
        };
    c.CopyCell.OnExecute = [this](forms::TControl*) { CopyCell(); };
    c.ExportCell.OnExecute = [this](forms::TControl*) { ExportWith(kExportCell); };
    c.ExportLoop.OnExecute = [this](forms::TControl*) { ExportWith(kExportLoop); };
    c.ExportSheet.OnExecute = [this](forms::TControl*) { ExportWith(kExportSheet); };
    c.NextFile.OnExecute = [this](forms::TControl*) { Control<forms::TButton>("Button4").Click(); };
    c.PreviousFile.OnExecute = [this](forms::TControl* s) { PreviousFile(s); };
    c.OpenCellWindow.OnExecute = [this](forms::TControl*) { OpenCellWindow(); };
    c.ShowImageMenu.OnExecute = [this](forms::TControl*) { FCommands->ImageMenu.PopUp(); };
    Image1.OnDblClick = [this](forms::TControl*) { OpenCellWindow(); };
    c.Animation.SetStep([this] { AnimationStep(); });
    // A bar moved by the user stops the animation; the animation's own steps do not.
    sbrLoops.OnScroll = [this](forms::TControl*) { StopAnimation(); };
    sbrCells.OnScroll = [this](forms::TControl*) { StopAnimation(); };
    AddCellShownListener(
        [this](const TShownCell& shown) { Image1.SetTransparentIndex(shown.Record.Transparent); });
    UpdateControls();
}

void TForm1::ReplaceAnimationTimer(std::unique_ptr<forms::TTimer> timer) {
    FCommands->Animation.ReplaceTimer(std::move(timer));
}

// Plays the cells of the current loop (a picture's cells) by stepping the cell bar, so that
// labels and image follow as if the user stepped it.
void TForm1::StartAnimation() {
    FCommands->Animation.Start();
}

void TForm1::StopAnimation() {
    if (FCommands) FCommands->Animation.Stop();
}

bool TForm1::Animating() const {
    return FCommands->Animation.Running();
}

void TForm1::SetAnimationSpeed(int framesPerSecond) {
    FCommands->Animation.SetSpeed(framesPerSecond);
}

// One frame: the next cell of the loop, after the last the first. With no cell to step to, the
// animation ends; an error ends it too.
void TForm1::AnimationStep() {
    if (State.Kind == res::lkNone || !CellBarEnabled) {
        StopAnimation();
        return;
    }
    const int next = sbrCells.Position() < sbrCells.Max() ? sbrCells.Position() + 1 : 0;
    try {
        sbrCells.SetPosition(next);
    } catch (...) {
        StopAnimation();
        throw;
    }
}

// Copies the whole cell on display, not only the part Image1 shows, at the zoom and with the
// checkerboard's transparency; one larger than the cell limit at that zoom is refused.
void TForm1::CopyCell() {
    if (State.Kind == res::lkNone || Image1.ShownImage().isNull()) return;
    const res::TChosenCell chosen =
        res::ChooseCell(State, sbrLoops.Position(), sbrCells.Position());
    if (!chosen.Record || chosen.Record->PixelCount() == 0) return;
    const auto zoom = static_cast<std::uint64_t>(Image1.Zoom());
    const std::uint64_t width = chosen.Record->Width * zoom, height = chosen.Record->Height * zoom;
    if (width * height > State.MaxCellPixels)
        throw res::EResourceError(res::SizeText("Cell too large to copy", width, height));
    const res::TCellImage image = res::DecodeCell(State, chosen);
    QImage indexed(image.Pixels.get(), image.Width, image.Height, image.Width,
                   QImage::Format_Indexed8);
    const res::TRgbColours colours = res::RgbColours(State.Palette);
    indexed.setColorTable(QList<QRgb>(colours.begin(), colours.end()));
    forms::CopyToClipboard(forms::ZoomedPicture(indexed, Image1.Zoom(), Image1.Checkerboard(),
                                                chosen.Record->Transparent));
}

// The name an export dialog suggests: the resource's name with the loop, cell and zoom the
// export takes ("walker-loop1-cell2.png", "walker-loop1.gif", "walker-sheet-x4.png"), in the
// folder exported to last, else the resource's own.
std::string TForm1::SuggestedExportName(const TExportDef& def) const {
    const bool view = State.Kind == res::lkView;
    std::string name = exporting::Stem(HeldFileName);
    if (def.Uses == exporting::kUseCell)
        name = CellStem(sbrLoops.Position(), sbrCells.Position());
    else if (def.Uses == exporting::kUseAnimation)
        name += view ? "-loop" + std::to_string(sbrLoops.Position()) : "-cells";
    else
        name += "-sheet";
    if (Image1.Zoom() > 1) name += "-x" + std::to_string(Image1.Zoom());
    const std::string folder =
        LastExportFolder.empty() ? rtl::ExtractFilePath(HeldFileName) : LastExportFolder;
    return folder + name + FirstExtension(def);
}

std::string TForm1::CellStem(int loop, int cell) const {
    const std::string loopPart =
        State.Kind == res::lkView ? "-loop" + std::to_string(loop) : std::string();
    return exporting::Stem(HeldFileName) + loopPart + "-cell" + std::to_string(cell);
}

namespace {

// The name chosen in the dialog as the export writes it: a name without an extension gets the
// dialog's; one whose extension names a format this export does not write gives nothing.
std::optional<std::string> ExportFileName(const std::string& chosen, const TExportDef& def) {
    if (rtl::ExtractFileExt(chosen).empty()) return chosen + FirstExtension(def);
    if (!exporting::FormatFor(chosen, def.Uses)) return std::nullopt;
    return chosen;
}

// "W × H", or for an animation "N pixels in all".
std::string SizeOf(const exporting::TWrittenSize& size) {
    if (size.InAll) return std::to_string(size.Pixels) + " pixels in all";
    return std::to_string(size.Width) + " \u00d7 " + std::to_string(size.Height);
}

} // namespace

// The export's settings as the window shows them: the cell and loop of the bars, the zoom as the
// scale, the checkerboard as transparency and the animation's speed as the GIF's delay.
exporting::TExportOptions TForm1::ShownExportOptions() const {
    exporting::TExportOptions options;
    options.Loop = State.Kind == res::lkView ? sbrLoops.Position() : 0;
    options.Cell = sbrCells.Position();
    options.Scale = Image1.Zoom();
    options.Transparent = Image1.Checkerboard();
    options.DelayMs = 1000 / FCommands->Animation.FramesPerSecond();
    options.MaxPixels = State.MaxCellPixels;
    return options;
}

// Refuses, before any name is asked for, an export that would be larger than the limit at the
// zoom shown, with the zoom to lower it to; the sizes are the writers' own, from the records.
void TForm1::RequireExportFits(const TExportDef& def, exporting::TExportOptions options) {
    const exporting::TWrittenSize size = exporting::WrittenSize(def.Uses, options, State);
    if (size.Fits(options.MaxPixels)) return;
    int fitting = options.Scale - 1;
    for (; fitting > 0; --fitting) {
        options.Scale = fitting;
        if (exporting::WrittenSize(def.Uses, options, State).Fits(options.MaxPixels)) break;
    }
    const std::string what = def.Uses == exporting::kUseCell ? exporting::kCell : size.What;
    throw rtl::EFileError(HeldFileName,
                          exporting::TooLargeAtZoomText(what, Image1.Zoom(), SizeOf(size),
                                                        options.MaxPixels, fitting));
}

// Writes what the export dialog names through the exporter's writers, with the settings the
// window shows. A name of another format is refused and the dialog comes back with it, as it
// does when the user would not replace the files that exist (every file the export writes, a
// sheet's JSON too, is asked about). Where the files went is said afterwards.
void TForm1::ExportWith(const TExportDef& def) {
    if (!HoldsResource()) return;
    exporting::TExportOptions options = ShownExportOptions();
    RequireExportFits(def, options);
    forms::TSaveDialog& dialog = FCommands->SaveDialog1;
    dialog.Title = def.Title;
    dialog.Filter = exporting::DialogFilter(def.Uses);
    dialog.FileName = SuggestedExportName(def);
    while (dialog.Execute()) {
        const std::optional<std::string> name = ExportFileName(dialog.FileName, def);
        if (!name) {
            Application().HandleException(std::make_exception_ptr(rtl::EFileError(
                dialog.FileName, exporting::DialogWritesText(exporting::NameList(def.Uses),
                                                             exporting::ExtensionList(def.Uses)))));
            continue;
        }
        (def.Uses == exporting::kUseSheet ? options.Sheet : options.Output) = *name;
        const std::vector<std::string> outputs = exporting::OutputNames(options);
        std::vector<std::string> existing;
        std::copy_if(outputs.begin(), outputs.end(), std::back_inserter(existing), Exists);
        if (!existing.empty() && !Application().Ask(ReplaceQuestion(existing))) continue;
        ExportTo(options, !existing.empty());
        return;
    }
}

// Runs the export and says where its files went, with the warnings of cells cut short.
void TForm1::ExportTo(const exporting::TExportOptions& options, bool replace) {
    const std::optional<exporting::TWarnings> warnings = RunExport(options, replace);
    if (!warnings) return;
    const std::vector<std::string> outputs = exporting::OutputNames(options);
    LastExportFolder = rtl::ExtractFilePath(outputs.front());
    std::string written = "Exported to " + rtl::Printable(outputs.front());
    for (std::size_t i = 1; i < outputs.size(); ++i)
        written += (i + 1 == outputs.size() ? " and " : ", ") + rtl::Printable(outputs[i]);
    // The colours written are those in force: a palette that ended early is said as the
    // exporter says it.
    for (const auto& [file, shortfall] : CutPalettes)
        written += "\n" + rtl::Printable(file) + ": " + exporting::CutPaletteText(shortfall);
    if (OwnPaletteShortfall.Any()) written += "\n" + exporting::CutPaletteText(OwnPaletteShortfall);
    for (const exporting::TWarning& w : *warnings)
        written += "\n" + w.Text;
    Application().Notice(Image1.Widget(), written);
}

// Runs the export on a thread of its own, over its own copy of the resource, into a hidden folder
// beside its files; they are moved to their names once all are written. Cancelled: nothing is
// moved, and the folder goes when the thread ends. Nothing when cancelled, else the warnings of
// cells whose data ended early.
std::optional<exporting::TWarnings> TForm1::RunExport(const exporting::TExportOptions& options,
                                                      bool replace) {
    const std::vector<std::string> outputs = exporting::OutputNames(options);
    const std::string folder = rtl::ExtractFilePath(outputs.front());
    const auto staging = rtl::ForFile(
        outputs.front(), [&] { return std::make_shared<exporting::TStagingFolder>(folder); });
    exporting::TExportOptions staged = options;
    for (std::string* name : {&staged.Output, &staged.Sheet})
        if (!name->empty()) *name = staging->Staged(*name);
    std::shared_ptr<res::TResourceState> copy = State.Snapshot();
    auto warnings = std::make_shared<exporting::TWarnings>();
    // The progress box counts the cells decoded.
    const auto work = [staging, staged, copy,
                       warnings](const forms::TBackgroundTasks::TProgressReport& report) {
        exporting::TExportOptions counted = staged;
        counted.OnCellDecoded = report;
        *warnings = WriteExport(counted, *copy);
    };
    try {
        if (!FCommands->Exports.Run(
                "Exporting " + rtl::Printable(rtl::ExtractFileName(outputs.front())) + "...", work))
            return std::nullopt;
        for (const std::string& name : outputs)
            exporting::ForFile(name, [&] { staging->MoveIntoPlace(name, replace); });
    } catch (const exporting::EFileError& e) {
        // An error names the file by its final name, not the hidden one it was written under.
        const std::string file = e.File.starts_with(staging->Path)
                                     ? folder + e.File.substr(staging->Path.size())
                                     : e.File;
        throw rtl::EFileError(file, e.what(), e.Errno);
    }
    return *warnings;
}

TWindowCommands& TForm1::Commands() {
    return *FCommands;
}

} // namespace viewer
