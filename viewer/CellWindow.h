#pragma once

#include "forms/CellCanvas.h"
#include "forms/Dialogs.h"
#include "forms/ExternalEditor.h"
#include "forms/Filmstrip.h"
#include "forms/Form.h"
#include "forms/Menus.h"
#include "forms/Timer.h"
#include "resources/CellChoice.h"
#include "resources/ResourceState.h"

#include <QList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QGridLayout;
class QMessageBox;

namespace forms {
class TScrollBar;
class TWorker;
} // namespace forms

namespace viewer {

class TForm1;
struct TShownCell;
struct TNoCellShown;

// Microseconds on a steady clock; a test puts one of its own in place.
using TMicroClock = std::function<std::int64_t()>;
// Decodes a cell of a copy of the file's data, off the window's thread; a test puts one of its
// own in place.
using TCellDecoder =
    std::function<res::TDecodedCell(const res::TResourceState& state, int loop, int cell)>;

// The cell window's keys and the context menu on its canvas.
struct TCellWindowCommands {
    TCellWindowCommands(forms::TApplication& app, QWidget* window, forms::TControl& canvas);

    forms::TAction PreviousCell;
    forms::TAction NextCell;
    forms::TAction PreviousLoop;
    forms::TAction NextLoop;
    forms::TAction FirstCell;
    forms::TAction LastCell;
    forms::TAction Play;
    forms::TAction PlacedByShifts;
    forms::TAction Checkerboard;
    forms::TAction Grid;
    forms::TAction OnionSkin;
    forms::TAction ZoomIn;
    forms::TAction ZoomOut;
    forms::TAction ActualSize;
    forms::TAction ZoomToFit;
    forms::TAction EditInEditor;
    forms::TAction ReplaceCell;
    forms::TAction UndoReplacement;
    forms::TAction SaveAs;
    forms::TAction Keys;
    forms::TPopupMenu CanvasMenu;
};

// A second window that shows the main window's cell on a canvas of its own: resizable, zoomed
// from 1/16 to 32, panned, with a filmstrip of the loop's cells, the pixel under the pointer and
// playback that places each cell by its shifts as the exporter's GIF does. It follows every cell
// the main window shows, and whatever it changes it changes through the main window's scroll
// bars, so both always show one state. Closing it hides it; it keeps its size and place.
// It decodes no cell on its own thread: the cell shown when it opens and the onion skin's cell
// are decoded on a worker of its own, one at a time, from a copy of the file's data, and a cell
// decoded for a file, loop or cell no longer shown is dropped.
class TCellWindow : public forms::TForm {
  public:
    TCellWindow(forms::TApplication& app, TForm1& form, res::TResourceState& state);
    ~TCellWindow() override;

    // Shows the window with the main window's cell, or raises it when it is shown.
    void Open();
    bool Visible() const;

    forms::TCellCanvas& Canvas() const { return Canvas1; }
    forms::TFilmstrip& Filmstrip() const { return Filmstrip1; }
    TCellWindowCommands& Commands() { return *FCommands; }
    // The status line: the pixel under the pointer, the cell's size and shifts, the zoom.
    std::string StatusText() const;
    std::string PlayIndicatorText() const;
    // The keys, as the help entry lists them.
    static std::string KeysText();
    const QMessageBox* KeysBox() const { return FKeysBox.get(); }

    // The loop and cell shown; -1 when none is (the loop stays while a cell of it is refused).
    int ShownLoop() const { return Loop; }
    int ShownCell() const { return CellIndex; }
    // Whether cells stand on the loop's shared canvas, placed by their shifts: while this window
    // or the main window plays, or with the toggle on.
    bool Placed() const;

    // Selecting goes through the main window's scroll bars, as a user's click on them does.
    void SelectCell(int cell);
    // By delta cells, round the loop.
    void StepCell(int delta);
    // By delta loops, held within the view's loops.
    void StepLoop(int delta);

    // Plays the loop at the main window's speed, keeping time by the clock: a late step shows
    // the cell due now, skipping those whose time has passed.
    void Play();
    void Pause();
    bool Playing() const;
    // Puts timer and clock (a test's hand-driven ones) in place of playback's.
    void ReplacePlayClock(std::unique_ptr<forms::TTimer> timer, TMicroClock clock);

    // --- editing the cell shown ---
    // Replaces the cell shown with a PNG chosen in the image dialog.
    void ReplaceFromDialog();
    // Writes the cell shown as the exporter writes a cell PNG and opens it in the desktop's
    // editor for PNG images; each save of it replaces that cell of that file, while the window
    // is open and the file is held.
    void EditInImageEditor();
    // Replaces cell (loop, cell) of the file loaded as loads (see TResourceEdits::Loads) with
    // png; nothing once another file is loaded. Warnings go to the status line.
    void ReplaceFromFile(const std::string& png, unsigned loads, int loop, int cell);
    forms::TOpenDialog& ImageDialog() { return ImageDialog1; }
    // The external editor of "Edit in Image Editor", made at its first use and dropped, with its
    // files, when the window closes.
    forms::TExternalEditor& ExternalEditor();
    // Puts opener (a test's) in place of the desktop's, for every external editor made from now.
    void ReplaceEditorOpener(forms::TExternalEditor::TOpener opener, int settleMilliseconds);
    // What the last replacement reported (its warnings), shown in the status line.
    const std::string& EditReport() const { return Report; }
    // The file's name, the loop and cell shown, the zoom; the enabled states of the commands.
    void UpdateTitle();

    // Whether a cell for the canvas (the one shown, or the onion skin's) is being decoded, or
    // its pixels are on their way to this thread.
    bool Decoding() const;
    // Puts decoder in place of the decoding of cells for the canvas, for the next cells asked.
    void ReplaceDecoder(TCellDecoder decoder);

  private:
    void ConnectCommands();
    void CellShown(const TShownCell& shown);
    void NoCellShown(const TNoCellShown& notice);
    // A cell of the file held, as the worker is asked for it: the file's count of held files
    // (see TForm1::HeldCount), the loop and the cell.
    struct TCellKey {
        unsigned Held = 0;
        int Loop = -1;
        int Cell = -1;
        bool operator==(const TCellKey&) const = default;
    };
    // Asks the worker for the cell the main window's scroll bars stand on, as it was last shown
    // there; its record, loop and filmstrip show at once, its pixels when they arrive.
    void ReadFromMain();
    // Shows pixels, the cell's indexes in colours (null for an empty cell).
    void ShowCell(const QImage& pixels, const QList<QRgb>& colours, const res::TCellRecord& record,
                  int loop, int cell);
    // Drops what the worker was asked for: the cell awaited and the onion skin's.
    void ForgetDecoding();
    // Decodes key's cell on the worker and hands its pixels (none where it cannot be decoded)
    // to done on this thread.
    void Decode(const TCellKey& key,
                void (TCellWindow::*done)(const TCellKey& key,
                                          const std::optional<QImage>& pixels));
    void ShownCellDecoded(const TCellKey& key, const std::optional<QImage>& pixels);
    void OnionDecoded(const TCellKey& key, const std::optional<QImage>& pixels);
    // The copy of the held file's data that the worker and the filmstrip's thread read, made
    // once per file.
    const std::shared_ptr<const res::TResourceState>& FileSnapshot();
    // No cell, no loop, no filmstrip: the main window shows no cell of a file it holds.
    void ShowEmpty();
    void ShowLoopWithoutCell(int loop, const QList<QRgb>& colours);
    // Makes loop the one shown, its filmstrip made anew if the loop, the file or the colours
    // changed.
    void FollowLoop(int loop, const QList<QRgb>& colours);
    // Builds the scene from the cell taken: alone, or on the loop's canvas; with the onion skin.
    void ShowScene();
    void UpdateCommands();
    void UpdateStatus();
    void UpdatePlayIndicator();
    // How many cells the loop shown has (0 where its record cannot be read), and the loop the
    // main window's bars stand on; that loop.
    int ShownLoopCellCount() const;
    int BarLoopCellCount() const;
    int BarLoop() const;
    // The records of the shown loop's cells, read once per loop.
    const std::vector<res::TCellRecord>& LoopRecords();
    forms::TPlacedCell OnionCell(const std::vector<res::TCellRecord>& records,
                                 const std::vector<QPoint>& places);
    // Makes the filmstrip's pictures of the shown loop, off this thread, from a snapshot of the
    // file's data taken once per file.
    forms::TFilmstrip::TPictureMaker PictureMaker();
    void PlayStep();
    void ShowKeys();

    TForm1& Form;
    res::TResourceState& State;
    forms::TScrollBar& sbrLoops;
    forms::TScrollBar& sbrCells;
    forms::TCellCanvas& Canvas1;
    forms::TFilmstrip& Filmstrip1;
    forms::TLabel& lblPlaying;
    forms::TLabel& lblStatus;
    std::unique_ptr<TCellWindowCommands> FCommands;
    std::unique_ptr<QMessageBox> FKeysBox;
    // Goes before the controls, which it does not own.
    std::unique_ptr<QGridLayout> Layout;

    // What is shown: the cell's pixels with its colours, its record, loop and cell, and the file
    // it is of; while Awaited, its pixels are being decoded and the canvas is empty.
    QImage CellPixels;
    res::TCellRecord Record;
    int Loop = -1;
    int CellIndex = -1;
    TCellKey ShownKey;
    std::optional<TCellKey> Awaited;
    // The onion skin's cell: the one asked for, and the last one decoded (or shown before the
    // cell shown now, which stepping forward makes the previous one), with its pixels.
    std::optional<TCellKey> AskedOnion;
    TCellKey OnionKey;
    QImage OnionPixels;
    // What the filmstrip and the loop's records were made for.
    struct TSource {
        unsigned Held = 0;
        const std::uint8_t* Data = nullptr;
        std::size_t Size = 0;
        res::LoadedKind Kind = res::lkNone;
        int Loop = -1;
        QList<QRgb> Colours;
        bool operator==(const TSource&) const = default;
        bool SameFile(const TSource& other) const {
            return Held == other.Held && Data == other.Data && Size == other.Size &&
                   Kind == other.Kind;
        }
    };
    TSource Source;
    // A copy of the held file's data that the worker and the filmstrip's thread read, and what it
    // was made of.
    std::shared_ptr<const res::TResourceState> Snapshot;
    TSource SnapshotSource;
    TSource SourceNow(int loop, const QList<QRgb>& colours) const;
    std::vector<res::TCellRecord> Records;
    bool RecordsRead = false;
    // The main window showed cells while this one was hidden.
    bool Stale = true;
    std::optional<forms::TViewPixel> Hovered;

    // Playback: the clock's time and the cell at the start, the frames a second, the frame
    // shown last; Stepping while playback moves the cell bar itself.
    std::unique_ptr<forms::TTimer> PlayTimer;
    TMicroClock Clock;
    std::int64_t PlayStart = 0;
    int PlayStartCell = 0;
    int PlayFps = 0;
    std::int64_t PlayFrame = 0;
    bool Stepping = false;

    forms::TOpenDialog ImageDialog1;
    std::string Report;
    unsigned ReportLoads = 0; // the file the report is of
    forms::TExternalEditor::TOpener EditorOpener;
    int EditorSettleMs = -1;
    unsigned EditorLoads = 0; // the file whose cells the editor has
    void ForgetEditsOfOtherFiles();
    // Goes before the worker; destroyed when the window closes.
    std::unique_ptr<forms::TExternalEditor> Editor;

    TCellDecoder Decoder;
    // Goes first: no decoded cell arrives after this. Its jobs hold what they read.
    std::unique_ptr<forms::TWorker> Worker;
};

} // namespace viewer
