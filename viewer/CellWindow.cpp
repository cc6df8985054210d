// The cell window: the main window's cell on a canvas of its own, with a filmstrip, the pixel
// under the pointer and playback that places cells by their shifts.

#include "viewer/CellWindow.h"

#include "exporting/ExportBytes.h"
#include "exporting/OutputFile.h"
#include "forms/Graphics.h"
#include "forms/Worker.h"
#include "resources/Placement.h"
#include "resources/Resample.h"
#include "rtl/Printable.h"
#include "viewer/Commands.h"
#include "viewer/Unit1.h"

#include <QClipboard>
#include <QCursor>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstring>

namespace viewer {

namespace {

std::int64_t SteadyMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QList<QRgb> ColourTable(const res::TRgbColours& colours) {
    return QList<QRgb>(colours.begin(), colours.end());
}

// The cell's indexes as an indexed image in colours; null for an empty cell.
QImage IndexedImage(const res::TCellImage& cell, const QList<QRgb>& colours) {
    if (cell.Width <= 0 || cell.Height <= 0) return {};
    QImage image(cell.Width, cell.Height, QImage::Format_Indexed8);
    if (image.isNull()) throw std::bad_alloc();
    const auto width = static_cast<std::size_t>(cell.Width);
    for (int y = 0; y < cell.Height; ++y)
        std::memcpy(image.scanLine(y), cell.Pixels.get() + static_cast<std::size_t>(y) * width,
                    width);
    image.setColorTable(colours);
    return image;
}

// The cell as the exporter's thumbnail samples it, at most side pixels on each side.
QImage ThumbnailOf(const res::TCellImage& cell, const QList<QRgb>& colours, int side) {
    if (cell.Width <= 0 || cell.Height <= 0) return {};
    const res::TThumbnailSize fit = res::ThumbnailSize(cell.Width, cell.Height, side);
    return IndexedImage(res::Resampled(cell, fit.Width, fit.Height), colours);
}

const char* const kImageFilter = "PNG Images|*.png|All Files|*.*";

std::string PlayingText(int framesPerSecond) {
    return "\u25B6 Playing, " + std::to_string(framesPerSecond) + " frames a second";
}

} // namespace

TCellWindowCommands::TCellWindowCommands(forms::TApplication& app, QWidget* window,
                                         forms::TControl& canvas)
    : PreviousCell(app, window, "Previous Cell", {QKeySequence(Qt::Key_Left)}),
      NextCell(app, window, "Next Cell", {QKeySequence(Qt::Key_Right)}),
      PreviousLoop(app, window, "Previous Loop", {QKeySequence(Qt::Key_Up)}),
      NextLoop(app, window, "Next Loop", {QKeySequence(Qt::Key_Down)}),
      FirstCell(app, window, "First Cell", {QKeySequence(Qt::Key_Home)}),
      LastCell(app, window, "Last Cell", {QKeySequence(Qt::Key_End)}),
      Play(app, window, "Play", {QKeySequence(Qt::Key_Space)}, true),
      PlacedByShifts(app, window, "Placed by Shifts", {QKeySequence("S")}, true),
      Checkerboard(app, window, "Checkerboard", {QKeySequence("T")}, true),
      Grid(app, window, "Pixel Grid", {QKeySequence("G")}, true),
      OnionSkin(app, window, "Onion Skin", {QKeySequence("O")}, true),
      ZoomIn(
          app, window, "Zoom In",
          {QKeySequence("+"), QKeySequence("="), QKeySequence("Ctrl+="), QKeySequence("Ctrl++")}),
      ZoomOut(app, window, "Zoom Out", {QKeySequence("-"), QKeySequence("Ctrl+-")}),
      ActualSize(app, window, "Actual Size", {QKeySequence("0"), QKeySequence("Ctrl+0")}),
      ZoomToFit(app, window, "Zoom to Fit", {QKeySequence("9"), QKeySequence("Ctrl+9")}),
      NearestColours(app, window, "Nearest Colours", {QKeySequence("N")}, true),
      EditInEditor(app, window, "Edit in Image Editor", {QKeySequence("E")}),
      ReplaceCell(app, window, "Replace Cell from Image...", {QKeySequence("Ctrl+R")}),
      UndoReplacement(app, window, "Undo Replacement", {QKeySequence("Ctrl+Z")}),
      SaveAs(app, window, "Save As...", {QKeySequence("Ctrl+Shift+S")}),
      Keys(app, window, "Keys...", {QKeySequence(Qt::Key_F1)}), CanvasMenu(app, canvas) {
    CanvasMenu.Add(Play);
    CanvasMenu.Add(PlacedByShifts);
    CanvasMenu.AddSeparator();
    for (forms::TAction* action :
         {&PreviousCell, &NextCell, &FirstCell, &LastCell, &PreviousLoop, &NextLoop})
        CanvasMenu.Add(*action);
    CanvasMenu.AddSeparator();
    for (forms::TAction* action : {&ZoomIn, &ZoomOut, &ActualSize, &ZoomToFit})
        CanvasMenu.Add(*action);
    CanvasMenu.AddSeparator();
    for (forms::TAction* action : {&Checkerboard, &Grid, &OnionSkin})
        CanvasMenu.Add(*action);
    CanvasMenu.AddSeparator();
    for (forms::TAction* action :
         {&EditInEditor, &ReplaceCell, &NearestColours, &UndoReplacement, &SaveAs})
        CanvasMenu.Add(*action);
    CanvasMenu.AddSeparator();
    CanvasMenu.Add(Keys);
}

TCellWindow::TCellWindow(forms::TApplication& app, TForm1& form, res::TResourceState& state)
    : forms::TForm(app), Form(form), State(state), sbrLoops(form.LoopBar()),
      sbrCells(form.CellBar()), Canvas1(Add<forms::TCellCanvas>("Canvas1")),
      Filmstrip1(Add<forms::TFilmstrip>("Filmstrip1")),
      lblPlaying(Add<forms::TLabel>("lblPlaying")),
      lblStatus(Add<forms::TElidedLabel>("lblStatus")),
      FCommands(std::make_unique<TCellWindowCommands>(app, Window(), Canvas1)),
      Layout(std::make_unique<QGridLayout>()), PlayTimer(std::make_unique<forms::TTimer>(app)),
      Clock(SteadyMicroseconds), ImageDialog1(Window()), Decoder(res::DecodeChosenCell),
      Worker(std::make_unique<forms::TWorker>(app)) {
    // A window of the main window's: it closes with it and keeps no program running alone.
    Window()->setParent(form.Window(), Qt::Window);
    Layout->setContentsMargins(0, 0, 0, 2);
    Layout->setSpacing(2);
    Layout->addWidget(Canvas1.Widget(), 0, 0, 1, 2);
    Layout->addWidget(Filmstrip1.Widget(), 1, 0, 1, 2);
    Layout->addWidget(lblPlaying.Widget(), 2, 0);
    Layout->addWidget(lblStatus.Widget(), 2, 1);
    Layout->setRowStretch(0, 1);
    Layout->setColumnStretch(1, 1);
    // The play indicator's column holds its longest text, so that the status line never moves.
    Layout->setColumnMinimumWidth(0,
                                  lblPlaying.TextWidth(PlayingText(kAnimationSpeeds.back())) + 16);
    Window()->setLayout(Layout.get());
    // First over the main window, a little down and right; after that where the user left it.
    Window()->resize(720, 600);
    Window()->move(form.Window()->pos() + QPoint(40, 40));
    Canvas1.Widget()->setFocus();
    ConnectCommands();
    form.AddCellShownListener([this](const TShownCell& shown) { CellShown(shown); });
    form.AddNoCellListener([this](const TNoCellShown& notice) { NoCellShown(notice); });
    ShowEmpty();
    UpdatePlayIndicator();
}

TCellWindow::~TCellWindow() = default;

void TCellWindow::ConnectCommands() {
    TCellWindowCommands& c = *FCommands;
    c.PreviousCell.OnExecute = [this](forms::TControl*) { StepCell(-1); };
    c.NextCell.OnExecute = [this](forms::TControl*) { StepCell(1); };
    c.PreviousLoop.OnExecute = [this](forms::TControl*) { StepLoop(-1); };
    c.NextLoop.OnExecute = [this](forms::TControl*) { StepLoop(1); };
    c.FirstCell.OnExecute = [this](forms::TControl*) { SelectCell(0); };
    c.LastCell.OnExecute = [this](forms::TControl*) { SelectCell(BarLoopCellCount() - 1); };
    c.Play.OnExecute = [this](forms::TControl*) {
        if (FCommands->Play.Checked())
            Play();
        else
            Pause();
    };
    c.PlacedByShifts.OnExecute = [this](forms::TControl*) { ShowScene(); };
    c.OnionSkin.OnExecute = [this](forms::TControl*) {
        if (!FCommands->OnionSkin.Checked()) { // its cell is held no longer
            OnionKey = {};
            OnionPixels = QImage();
        }
        ShowScene();
    };
    c.Checkerboard.OnExecute = [this](forms::TControl*) {
        Canvas1.SetCheckerboard(FCommands->Checkerboard.Checked());
    };
    c.Grid.OnExecute = [this](forms::TControl*) { Canvas1.SetGrid(FCommands->Grid.Checked()); };
    c.ZoomIn.OnExecute = [this](forms::TControl*) { Canvas1.SetZoom(Canvas1.Zoom().Stepped(1)); };
    c.ZoomOut.OnExecute = [this](forms::TControl*) { Canvas1.SetZoom(Canvas1.Zoom().Stepped(-1)); };
    c.ActualSize.OnExecute = [this](forms::TControl*) { Canvas1.SetZoom({1, 1}); };
    c.ZoomToFit.OnExecute = [this](forms::TControl*) {
        Canvas1.FitToWindow();
        UpdateTitle();
        UpdateStatus();
    };
    c.Keys.OnExecute = [this](forms::TControl*) { ShowKeys(); };
    c.EditInEditor.OnExecute = [this](forms::TControl*) { EditInImageEditor(); };
    c.ReplaceCell.OnExecute = [this](forms::TControl*) { ReplaceFromDialog(); };
    c.UndoReplacement.OnExecute = [this](forms::TControl*) {
        Report.clear();
        Form.UndoReplacement();
        UpdateStatus();
    };
    c.SaveAs.OnExecute = [this](forms::TControl*) { Form.SaveAs(); };
    // Closing hides the window; the editor's files go, and later saves change nothing.
    OnCloseQuery = [this] {
        Editor.reset();
        return true;
    };
    Canvas1.OnZoom = [this](forms::TControl*) {
        UpdateTitle();
        UpdateStatus();
    };
    Canvas1.OnHover = [this](const std::optional<forms::TViewPixel>& pixel) {
        Hovered = pixel;
        UpdateStatus();
    };
    Canvas1.OnPixelClick = [](const forms::TViewPixel& pixel) {
        QGuiApplication::clipboard()->setText(
            QString::fromStdString(forms::PixelText(pixel, forms::TColourNotation::Hex)));
    };
    Filmstrip1.OnSelect = [this](int cell) { SelectCell(cell); };
    PlayTimer->OnTimer = [this](forms::TControl*) { PlayStep(); };
}

void TCellWindow::Open() {
    if (!Visible()) {
        Window()->show();
        if (Stale) ReadFromMain();
    }
    Window()->raise();
    Window()->activateWindow();
}

bool TCellWindow::Visible() const {
    return Window()->isVisible();
}

// Anything but playback's own step that shows a cell (a load, a scroll bar, "Next >>>", the
// main window's animation) ends playback, as it ends the main window's.
void TCellWindow::CellShown(const TShownCell& shown) {
    ForgetDecoding();
    ForgetEditsOfOtherFiles();
    if (!Stepping && Playing()) {
        PlayTimer->SetEnabled(false);
        FCommands->Play.SetChecked(false);
        UpdatePlayIndicator();
    }
    if (!Visible()) {
        Stale = true;
        return;
    }
    const QList<QRgb> colours = ColourTable(shown.Colours);
    ShowCell(IndexedImage(shown.Image, colours), colours, shown.Record, shown.Loop, shown.Cell);
}

// The main window shows no cell: neither does this one.
void TCellWindow::NoCellShown(const TNoCellShown& notice) {
    ForgetDecoding();
    ForgetEditsOfOtherFiles();
    if (!Visible()) {
        Stale = true;
        return;
    }
    if (notice.Loop < 0)
        ShowEmpty();
    else
        ShowLoopWithoutCell(notice.Loop, ColourTable(notice.Colours));
}

// The main window has reported any error of this cell when it tried to show it; here a cell
// that cannot be decoded shows as nothing, as does a cell the main window does not show or one
// it still shows from a file it no longer holds (after a failed load). A large cell takes long to
// decode: meanwhile the window shows its record and filmstrip and answers.
void TCellWindow::ReadFromMain() {
    Stale = false;
    ForgetDecoding();
    if (!Form.ShowsHeldCell() || !Form.HoldsResource()) {
        ShowEmpty();
        return;
    }
    const int loop = BarLoop();
    const int cell = sbrCells.Position();
    res::TCellRecord record;
    try {
        record = *res::ChooseCell(State, loop, cell).Record;
    } catch (const std::exception&) {
        ShowEmpty();
        return;
    }
    const TCellKey key{Form.HeldCount(), loop, cell};
    Awaited = key;
    ShowCell(QImage(), ColourTable(res::RgbColours(State.Palette)), record, loop, cell);
    Decode(key, &TCellWindow::ShownCellDecoded);
}

void TCellWindow::ShownCellDecoded(const TCellKey& key, const std::optional<QImage>& pixels) {
    if (Awaited != key) return; // another cell has been shown since
    Awaited.reset();
    if (!pixels) {
        ShowEmpty();
        return;
    }
    ShowCell(*pixels, Source.Colours, Record, key.Loop, key.Cell);
}

void TCellWindow::OnionDecoded(const TCellKey& key, const std::optional<QImage>& pixels) {
    if (AskedOnion != key) return;
    AskedOnion.reset();
    OnionKey = key;
    OnionPixels = pixels.value_or(QImage()); // none where it cannot be decoded
    ShowScene();
}

void TCellWindow::ForgetDecoding() {
    Worker->Cancel();
    Awaited.reset();
    AskedOnion.reset();
}

// The job holds the snapshot, the colours and the decoder; the result comes back through the
// worker, which drops it when ForgetDecoding came meanwhile, and done drops it when the key is no
// longer the one asked for.
void TCellWindow::Decode(const TCellKey& key,
                         void (TCellWindow::*done)(const TCellKey&, const std::optional<QImage>&)) {
    Worker->Replace({[this, key, done, snapshot = FileSnapshot(), decoder = Decoder,
                      colours = Source.Colours]() -> forms::TWorker::TDelivery {
        std::optional<QImage> pixels;
        try {
            pixels = IndexedImage(decoder(*snapshot, key.Loop, key.Cell).Image, colours);
        } catch (const std::exception&) {
            pixels.reset(); // cut, refused, or too large to hold: shown as nothing
        }
        return [this, key, done, pixels = std::move(pixels)] { (this->*done)(key, pixels); };
    }});
}

bool TCellWindow::Decoding() const {
    return Worker->Busy();
}

void TCellWindow::ReplaceDecoder(TCellDecoder decoder) {
    Decoder = std::move(decoder);
}

const std::shared_ptr<const res::TResourceState>& TCellWindow::FileSnapshot() {
    if (!Snapshot || !Source.SameFile(SnapshotSource)) {
        Snapshot = State.Snapshot();
        SnapshotSource = Source;
    }
    return Snapshot;
}

// With the onion skin on, the cell shown so far is kept: stepping forward makes it the previous
// cell, which then needs no decoding.
void TCellWindow::ShowCell(const QImage& pixels, const QList<QRgb>& colours,
                           const res::TCellRecord& record, int loop, int cell) {
    if (loop != Loop || cell != CellIndex || Form.Edits().Loads() != ReportLoads) Report.clear();
    if (FCommands->OnionSkin.Checked() && ShownKey.Cell >= 0) {
        OnionKey = ShownKey;
        OnionPixels = CellPixels;
    }
    CellPixels = pixels;
    Record = record;
    Loop = loop;
    CellIndex = cell;
    ShownKey = Awaited ? TCellKey{} : TCellKey{Form.HeldCount(), loop, cell};
    Stale = false;
    FollowLoop(loop, colours);
    Filmstrip1.SetCurrent(cell);
    ShowScene();
    // The pointer may rest over another pixel of the new scene.
    if (Canvas1.Viewport()->underMouse())
        Hovered = Canvas1.PixelAt(Canvas1.Viewport()->mapFromGlobal(QCursor::pos()));
    UpdateTitle();
    UpdateStatus();
}

TCellWindow::TSource TCellWindow::SourceNow(int loop, const QList<QRgb>& colours) const {
    return {Form.HeldCount(),
            State.FileData ? State.FileData->data() : nullptr,
            State.FileData ? State.FileData->size() : 0,
            State.Kind,
            loop,
            colours};
}

void TCellWindow::FollowLoop(int loop, const QList<QRgb>& colours) {
    Loop = loop;
    const TSource source = SourceNow(loop, colours);
    if (source == Source) return;
    Source = source;
    RecordsRead = false;
    const int cells = ShownLoopCellCount();
    Filmstrip1.SetItems(cells, cells > 0 ? PictureMaker() : forms::TFilmstrip::TPictureMaker());
}

// A cell the main window does not show (refused, or none to show): the filmstrip of the loop
// the bars stand on, so that another cell can be chosen from it; an empty loop's is empty.
void TCellWindow::ShowLoopWithoutCell(int loop, const QList<QRgb>& colours) {
    CellPixels = QImage();
    Record = {};
    CellIndex = -1;
    ShownKey = {};
    Hovered.reset();
    Canvas1.Clear();
    FollowLoop(loop, colours);
    Filmstrip1.SetCurrent(Filmstrip1.Count() > 0 ? sbrCells.Position() : -1);
    UpdateTitle();
    UpdateStatus();
}

void TCellWindow::ShowEmpty() {
    ForgetDecoding();
    Report.clear();
    CellPixels = QImage();
    Record = {};
    Loop = -1;
    CellIndex = -1;
    ShownKey = {};
    OnionKey = {};
    OnionPixels = QImage();
    Source = {};
    Snapshot.reset();
    Records.clear();
    RecordsRead = false;
    Hovered.reset();
    Filmstrip1.Clear();
    Canvas1.Clear();
    UpdateTitle();
    UpdateStatus();
}

bool TCellWindow::Placed() const {
    return Playing() || Form.Animating() || FCommands->PlacedByShifts.Checked();
}

int TCellWindow::ShownLoopCellCount() const {
    try {
        if (Loop < 0 || Loop >= res::CountLoops(State)) return 0;
        return res::CountCells(State, Loop);
    } catch (const res::EResourceError&) {
        return 0; // a loop record cut short
    }
}

int TCellWindow::BarLoop() const {
    return State.Kind == res::lkView ? sbrLoops.Position() : 0;
}

int TCellWindow::BarLoopCellCount() const {
    if (State.Kind == res::lkNone) return 0;
    const int loop = BarLoop();
    if (loop >= res::CountLoops(State)) return 0;
    return res::CountCells(State, loop);
}

const std::vector<res::TCellRecord>& TCellWindow::LoopRecords() {
    if (RecordsRead) return Records;
    RecordsRead = true;
    Records.clear();
    try {
        const int cells = ShownLoopCellCount();
        Records.reserve(static_cast<std::size_t>(cells));
        for (int c = 0; c < cells; ++c)
            Records.push_back(*res::ChooseCell(State, Loop, c).Record);
    } catch (const res::EResourceError&) {
        Records.clear(); // a record cut short: the cells show unplaced
    }
    return Records;
}

// The cell alone, or on the loop's canvas where the animations place it; beneath it, with
// the onion skin on, the loop's previous cell placed by both cells' shifts.
void TCellWindow::ShowScene() {
    if (Loop < 0 || CellIndex < 0 || Awaited) {
        Canvas1.Clear();
        return;
    }
    QSize scene = CellPixels.size();
    QPoint at(0, 0);
    std::vector<QPoint> places;
    if (Placed()) {
        const std::vector<res::TCellRecord>& records = LoopRecords();
        const res::TLoopCanvas canvas = res::PlaceOnCanvas(records);
        if (CellIndex < static_cast<int>(records.size())) {
            scene = {canvas.Width, canvas.Height};
            for (const res::TCellPlace& place : canvas.Places)
                places.emplace_back(place.Left, place.Top);
            at = places[static_cast<std::size_t>(CellIndex)];
        }
    }
    forms::TPlacedCell onion;
    if (FCommands->OnionSkin.Checked()) onion = OnionCell(LoopRecords(), places);
    Canvas1.SetScene(scene, {CellPixels, at, Record.Transparent}, std::move(onion));
}

forms::TPlacedCell TCellWindow::OnionCell(const std::vector<res::TCellRecord>& records,
                                          const std::vector<QPoint>& places) {
    const int count = static_cast<int>(records.size());
    if (count < 2 || CellPixels.isNull() || CellIndex >= count) return {};
    const int previous = (CellIndex + count - 1) % count;
    const auto p = static_cast<std::size_t>(previous);
    QPoint at;
    if (!places.empty()) {
        at = places[p];
    } else {
        const auto pair = res::PlaceOnCanvas(std::vector<res::TCellRecord>{
            records[p], records[static_cast<std::size_t>(CellIndex)]});
        at = QPoint(pair.Places[0].Left - pair.Places[1].Left,
                    pair.Places[0].Top - pair.Places[1].Top);
    }
    const TCellKey key{Form.HeldCount(), Loop, previous};
    if (OnionKey != key) {
        if (AskedOnion != key) {
            AskedOnion = key;
            Decode(key, &TCellWindow::OnionDecoded);
        }
        return {}; // shown when its pixels arrive
    }
    if (OnionPixels.isNull()) return {};
    if (OnionPixels.colorTable() != CellPixels.colorTable())
        OnionPixels.setColorTable(CellPixels.colorTable()); // a palette loaded since
    return {OnionPixels, at, records[p].Transparent};
}

// The snapshot is shared by every picture of the file's loops; each picture decodes one cell on
// the filmstrip's thread and keeps only the picture.
forms::TFilmstrip::TPictureMaker TCellWindow::PictureMaker() {
    return [snapshot = FileSnapshot(), loop = Loop, colours = Source.Colours](int cell) -> QImage {
        try {
            const res::TDecodedCell decoded = res::DecodeChosenCell(*snapshot, loop, cell);
            return ThumbnailOf(decoded.Image, colours, forms::TFilmstrip::kThumbSide);
        } catch (...) {
            return {}; // a cell that cannot be decoded has no picture
        }
    };
}

void TCellWindow::SelectCell(int cell) {
    if (!Form.HoldsResource() || !sbrCells.Enabled()) return;
    sbrCells.Scroll(std::clamp(cell, 0, std::max(0, BarLoopCellCount() - 1)));
}

void TCellWindow::StepCell(int delta) {
    const int count = BarLoopCellCount();
    if (count == 0) return;
    SelectCell(((sbrCells.Position() + delta) % count + count) % count);
}

void TCellWindow::StepLoop(int delta) {
    if (State.Kind != res::lkView || res::CountLoops(State) == 0) return;
    sbrLoops.Scroll(std::clamp(sbrLoops.Position() + delta, 0, res::CountLoops(State) - 1));
}

bool TCellWindow::Playing() const {
    return PlayTimer->Enabled();
}

void TCellWindow::Play() {
    if (BarLoopCellCount() == 0) {
        FCommands->Play.SetChecked(false);
        return;
    }
    Form.StopAnimation();
    PlayFps = Form.Commands().Animation.FramesPerSecond();
    PlayStart = Clock();
    PlayStartCell = sbrCells.Position();
    PlayFrame = 0;
    PlayTimer->SetInterval(static_cast<int>((1'000'000 / PlayFps + 999) / 1000));
    PlayTimer->SetEnabled(true);
    FCommands->Play.SetChecked(true);
    UpdatePlayIndicator();
    ShowScene();
}

void TCellWindow::Pause() {
    PlayTimer->SetEnabled(false);
    FCommands->Play.SetChecked(false);
    UpdatePlayIndicator();
    if (Visible()) ShowScene();
}

void TCellWindow::ReplacePlayClock(std::unique_ptr<forms::TTimer> timer, TMicroClock clock) {
    Pause();
    PlayTimer = std::move(timer);
    PlayTimer->OnTimer = [this](forms::TControl*) { PlayStep(); };
    Clock = std::move(clock);
}

// Shows the frame due now, counted from the start on the clock: however late a step runs, the
// next one shows the cell of its time, and the timer is set for the next frame's time.
void TCellWindow::PlayStep() {
    const int count = BarLoopCellCount();
    if (count == 0 || !Visible()) {
        Pause();
        return;
    }
    const int fps = Form.Commands().Animation.FramesPerSecond();
    std::int64_t now = Clock();
    if (fps != PlayFps) { // a new speed counts from now
        PlayFps = fps;
        PlayStart = now;
        PlayStartCell = sbrCells.Position();
        PlayFrame = 0;
        UpdatePlayIndicator();
    }
    const std::int64_t frame = (now - PlayStart) * PlayFps / 1'000'000;
    if (frame != PlayFrame) {
        PlayFrame = frame;
        Stepping = true;
        try {
            sbrCells.SetPosition(static_cast<int>((PlayStartCell + frame) % count));
        } catch (...) {
            Stepping = false;
            Pause();
            throw;
        }
        Stepping = false;
        now = Clock();
    }
    const std::int64_t next = PlayStart + (PlayFrame + 1) * 1'000'000 / PlayFps;
    PlayTimer->SetInterval(static_cast<int>(std::max<std::int64_t>(1, (next - now + 999) / 1000)));
}

// The file the main window holds, the loop and cell shown, the zoom; "no cell" where none is.
void TCellWindow::UpdateTitle() {
    UpdateCommands();
    if (!Form.HoldsResource() || Form.FileName().empty()) {
        SetCaption("Cell Window");
        return;
    }
    std::string title = Form.TitleName() + " - ";
    if (State.Kind == res::lkView && Loop >= 0) title += "loop " + std::to_string(Loop) + ", ";
    if (CellIndex < 0) {
        SetCaption(title + "no cell");
        return;
    }
    title += "cell " + std::to_string(CellIndex) + " - " +
             (Awaited ? std::string("decoding") : Canvas1.Zoom().Percent());
    SetCaption(title);
}

std::string TCellWindow::StatusText() const {
    std::string text = Report.empty() ? std::string() : Report + "    ";
    if (Hovered) text += forms::PixelText(*Hovered, forms::TColourNotation::Hex) + "    ";
    if (CellIndex >= 0)
        text += "cell " + std::to_string(Record.Width) + " \u00D7 " +
                std::to_string(Record.Height) + ", shifts " + std::to_string(Record.XShift) + ", " +
                std::to_string(Record.YShift) + "    ";
    return text + "zoom " + Canvas1.Zoom().Percent();
}

void TCellWindow::UpdateStatus() {
    lblStatus.SetCaption(StatusText());
}

std::string TCellWindow::PlayIndicatorText() const {
    if (!Playing()) return "\u275A\u275A Paused";
    return PlayingText(Form.Commands().Animation.FramesPerSecond());
}

void TCellWindow::UpdatePlayIndicator() {
    lblPlaying.SetCaption(PlayIndicatorText());
}

std::string TCellWindow::KeysText() {
    return "Left, Right: the previous, the next cell (round the loop)\n"
           "Up, Down: the previous, the next loop\n"
           "Home, End: the first, the last cell\n"
           "Space: play or pause, cells placed by their shifts\n"
           "S: place the cells by their shifts when still\n"
           "T: checkerboard behind the transparent colour\n"
           "G: pixel grid, from zoom 800%\n"
           "O: onion skin, the previous cell beneath\n"
           "+ or =, -: zoom in, out; Ctrl with the wheel: around the pointer\n"
           "0: 1:1;  9: fit the window\n"
           "Drag with the left or middle button: pan; the wheel: scroll\n"
           "Click a pixel: copy its position, index and colour\n"
           "Ctrl+E, Ctrl+G, Ctrl+Shift+E: export the cell, the loop as GIF, the sheet\n"
           "E: edit the cell in the desktop's image editor; each save replaces it\n"
           "Ctrl+R: replace the cell from a PNG image\n"
           "N: colours not in the palette take the nearest entry when a cell is replaced\n"
           "Ctrl+Z: undo the last replacement\n"
           "Ctrl+Shift+S: save the file as\n"
           "F1: this list";
}

void TCellWindow::ShowKeys() {
    if (!FKeysBox) {
        FKeysBox = std::make_unique<QMessageBox>(QMessageBox::Information, "Cell Window Keys",
                                                 QString::fromStdString(KeysText()),
                                                 QMessageBox::Ok, Window());
        FKeysBox->setWindowModality(Qt::NonModal);
    }
    FKeysBox->show();
    FKeysBox->raise();
}

// --- editing the cell shown ---

void TCellWindow::UpdateCommands() {
    const bool cell = Form.HoldsResource() && CellIndex >= 0 && Loop >= 0;
    FCommands->EditInEditor.SetEnabled(cell);
    FCommands->ReplaceCell.SetEnabled(cell);
    FCommands->UndoReplacement.SetEnabled(Form.HoldsResource() && Form.Edits().CanUndo());
    FCommands->SaveAs.SetEnabled(Form.HoldsResource());
}

void TCellWindow::ReplaceFromDialog() {
    if (!FCommands->ReplaceCell.Enabled()) return;
    const unsigned loads = Form.Edits().Loads();
    const int loop = Loop, cell = CellIndex;
    ImageDialog1.Filter = kImageFilter;
    if (!ImageDialog1.Execute()) return;
    ReplaceFromFile(ImageDialog1.FileName, loads, loop, cell);
}

void TCellWindow::ReplaceFromFile(const std::string& png, unsigned loads, int loop, int cell) {
    if (!Form.HoldsResource() || Form.Edits().Loads() != loads) return;
    const std::vector<std::string> warnings =
        Form.ReplaceCellFromPng(png, loop, cell, FCommands->NearestColours.Checked());
    Report.clear();
    for (const std::string& w : warnings)
        Report += (Report.empty() ? "" : "  ") + w;
    ReportLoads = loads;
    UpdateTitle();
    UpdateStatus();
}

// Another file loaded: the editor stops watching the files of the one before, whose saves would
// change nothing (ReplaceFromFile refuses them too).
void TCellWindow::ForgetEditsOfOtherFiles() {
    if (Editor && Form.Edits().Loads() != EditorLoads) Editor->Forget();
}

forms::TExternalEditor& TCellWindow::ExternalEditor() {
    if (!Editor) {
        Editor = std::make_unique<forms::TExternalEditor>(Application());
        if (EditorOpener) Editor->ReplaceOpener(EditorOpener);
        if (EditorSettleMs >= 0) Editor->SetSettleMilliseconds(EditorSettleMs);
    }
    return *Editor;
}

void TCellWindow::ReplaceEditorOpener(forms::TExternalEditor::TOpener opener,
                                      int settleMilliseconds) {
    EditorOpener = std::move(opener);
    EditorSettleMs = settleMilliseconds;
    if (!Editor) return;
    Editor->ReplaceOpener(EditorOpener);
    Editor->SetSettleMilliseconds(EditorSettleMs);
}

// The cell as the exporter writes its PNG at scale 1 (grAb chunk, the colours in force, no
// colour keyed), under the exporter's name for it.
void TCellWindow::EditInImageEditor() {
    if (!FCommands->EditInEditor.Enabled()) return;
    const unsigned loads = Form.Edits().Loads();
    const int loop = Loop, cell = CellIndex;
    const std::string name = Form.CellStem(loop, cell) + ".png";
    EditorLoads = loads;
    const auto write = [this, loop, cell](const std::string& path) {
        const res::TDecodedCell decoded = res::DecodeChosenCell(State, loop, cell);
        const std::vector<std::uint8_t> png =
            exporting::CellPng(decoded, 1, State.MaxCellPixels, State.Palette, false);
        exporting::WriteFileAtomically(path, png, true);
    };
    ExternalEditor().Edit(name, write, [this, loads, loop, cell](const std::string& path) {
        ReplaceFromFile(path, loads, loop, cell);
    });
}

// --- the main window's side ---

TCellWindow& TForm1::OpenCellWindow() {
    if (!FCellWindow) {
        FCellWindow = std::make_unique<TCellWindow>(Application(), *this, State);
        FCommands->AddExportKeysTo(FCellWindow->Window());
    }
    FCellWindow->Open();
    return *FCellWindow;
}

} // namespace viewer
