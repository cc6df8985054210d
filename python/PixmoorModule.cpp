// _pixmoor: the resource core as Python sees it. Loading, the records and the decoding of each
// cell are the very routines the window and pixmoor-export call; this file only carries options
// in and bytes, numbers and errors out, and reads Python streams into the core's buffer. The
// Python classes (pixmoor/__init__.py) and the Pillow plugin (pixmoor/pil.py) are built on it.

#include "Version.h"
#include "exporting/Cells.h"
#include "exporting/Export.h"
#include "exporting/FileError.h"
#include "exporting/Gif.h"
#include "exporting/OutputFile.h"
#include "importing/Colours.h"
#include "importing/Images.h"
#include "importing/Import.h"
#include "importing/Run.h"
#include "importing/SheetJson.h"
#include "importing/Texts.h"
#include "python/ObjectType.h"
#include "python/PixelCache.h"
#include "resources/CellChoice.h"
#include "resources/ErrorTexts.h"
#include "resources/ResourceKind.h"
#include "resources/ResourceOutline.h"
#include "resources/ResourceState.h"
#include "resources/Standalone.h"
#include "rtl/File.h"
#include "rtl/FileError.h"
#include "rtl/IoError.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <span>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace py = pybind11;

namespace {

// The errors Python sees name their file (empty: bytes given by the caller). The run time's
// I/O errors are raised as pixmoor.FileError, with the system's errno where one is behind them;
// an error of this type, everything the data itself is at fault for, as pixmoor.DataError.
class EDataError : public rtl::EFileError {
  public:
    using rtl::EFileError::EFileError;
};

// Runs step, turning the core's errors into the Python errors that name file.
template <typename F> auto PythonErrorsFor(const std::string& file, F&& step) -> decltype(step()) {
    try {
        return step();
    } catch (const rtl::EInOutError&) {
        throw rtl::FileErrorOf(file, std::current_exception());
    } catch (const res::EResourceError& e) {
        throw EDataError(file, e.what());
    } catch (const exporting::EExportError& e) {
        throw EDataError(file, e.what());
    } catch (const imp::EImportError& e) {
        throw EDataError(file, e.what());
    } catch (const imp::EInputError& e) {
        throw EDataError(file, e.what());
    }
}

// Raises error in Python as pixmoor.DataError or pixmoor.FileError.
void RaiseInPython(const rtl::EFileError& error) {
    const py::module_ errors = py::module_::import("pixmoor._errors");
    const py::object name =
        error.File.empty() ? py::object(py::none()) : py::object(py::bytes(error.File));
    py::object raised;
    if (dynamic_cast<const EDataError*>(&error))
        raised = errors.attr("DataError")(error.what(), name);
    else
        raised = errors.attr("FileError")(
            error.Errno != 0 ? py::object(py::int_(error.Errno)) : py::none(), error.what(), name);
    PyErr_SetObject(raised.get_type().ptr(), raised.ptr());
}

res::LoadedKind KindOf(const std::string& kind) {
    if (kind == res::KindName(res::lkView)) return res::lkView;
    if (kind == res::KindName(res::lkPicture)) return res::lkPicture;
    throw py::value_error("kind must be \"view\" or \"picture\", not \"" + kind + "\"");
}

// A file name as the system takes it: NUL would cut it short, so it is refused as open() refuses
// it.
std::string FileNameOf(const py::bytes& name) {
    std::string text(name);
    if (text.find('\0') != std::string::npos) throw py::value_error("embedded null byte");
    return text;
}

// A palette file given by its name (bytes, as the system names files) or by its contents.
using TPaletteSource = std::variant<std::string, std::vector<std::uint8_t>>;

std::vector<TPaletteSource> PaletteSources(const py::list& palettes) {
    std::vector<TPaletteSource> sources;
    for (const py::handle item : palettes) {
        const auto source = item.cast<std::pair<bool, py::bytes>>(); // (is a name, bytes)
        if (source.first) {
            sources.emplace_back(FileNameOf(source.second));
            continue;
        }
        const std::string bytes(source.second);
        sources.emplace_back(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    }
    return sources;
}

// A fresh bytes object, made with room after its first size bytes (a cell decoded into it with
// the decoders' slack), told to hold those size bytes as if it had been made with them: the room
// stays allocated (the object's memory is freed whole), so nothing is moved or copied, where
// shortening it would reallocate.
py::bytes Sized(py::bytes bytes, std::size_t size) {
    Py_SET_SIZE(bytes.ptr(), static_cast<Py_ssize_t>(size));
    PyBytes_AS_STRING(bytes.ptr())[size] = '\0';
    return bytes;
}

// Reads the next bytes of a binary Python stream into into, straight into the caller's block
// (readinto) where the stream can, else in one piece; returns how many arrived, 0 at its end.
std::size_t ReadSome(const py::object& stream, std::span<std::uint8_t> into) {
    if (py::hasattr(stream, "readinto")) {
        const py::object n = stream.attr("readinto")(
            py::memoryview::from_memory(into.data(), static_cast<py::ssize_t>(into.size())));
        return n.is_none() ? 0 : n.cast<std::size_t>();
    }
    const std::string piece = py::bytes(stream.attr("read")(into.size()));
    const std::size_t got = std::min(piece.size(), into.size());
    std::memcpy(into.data(), piece.data(), got);
    return got;
}

// Reads from a binary Python stream at offset at into bytes until they are full or the stream
// ends; returns how many arrived. The bytes go straight into the caller's block, so a stream is
// not copied twice.
std::size_t ReadStreamInto(const py::object& stream, std::int64_t at,
                           std::span<std::uint8_t> into) {
    stream.attr("seek")(at);
    std::size_t done = 0;
    while (done < into.size()) {
        const std::size_t got = ReadSome(stream, into.subspan(done));
        if (got == 0) break;
        done += got;
    }
    return done;
}

// Reads a stream from where it stands to its end, or to most bytes, into one block that doubles
// as the bytes arrive: the block of a large stream is moved, not copied, as it grows, so the
// bytes cost about their size once.
res::TByteBuffer ReadToEnd(const py::object& stream, std::uint64_t most) {
    constexpr std::uint64_t kFirstBlock = 64 * 1024;
    res::TByteBuffer bytes(static_cast<std::size_t>(std::min(most, kFirstBlock)));
    std::size_t done = 0;
    while (done < most) {
        if (done == bytes.size())
            bytes.Resize(static_cast<std::size_t>(std::min<std::uint64_t>(most, done * 2)));
        const std::size_t got = ReadSome(stream, {bytes.data() + done, bytes.size() - done});
        if (got == 0) break;
        done += got;
    }
    bytes.Resize(done);
    return bytes;
}

// Cells of at least this many pixels are decoded without the interpreter lock, so that other
// Python threads go on meanwhile. A smaller cell is decoded in a few microseconds, less than
// handing the lock over and taking it back costs.
constexpr std::uint64_t kDecodedWithoutTheLock = 64 * 1024;

// The text of a Pillow frame (a canvas holding a cell) refused for its size, before it is made.
constexpr const char* kFrameTooLarge = "Frame too large to show";

class TOpenedResource;

// An image Python hands over for a cell, with the options of replace() and append(). Indexed:
// Data holds an index per pixel and Palette 256 colours as red, green, blue, alpha (empty: the
// palette in force, so that the indices are kept); else Data holds red, green, blue, alpha per
// pixel.
struct TGivenImage {
    int Width = 0, Height = 0;
    bool Indexed = false;
    std::string Data, Palette;
    bool Nearest = false;
    std::optional<std::pair<int, int>> Shifts;
};

// One cell as Python sees it (pixmoor.Cell): the cell at a place (loop, index) of the resource
// as it stands, and the resource that decodes its pixels and keeps those decoded last. The cell
// as the resource's description chose it (its record values and where its pixels lie) is kept
// until the resource is edited, then chosen again.
struct TCell {
    std::shared_ptr<TOpenedResource> Owner;
    mutable res::TChosenCell Chosen;   // Chosen.Record is set
    mutable std::uint64_t Edition = 0; // the resource's edition Chosen was chosen in

    int Loop() const { return Chosen.Loop; }
    int Index() const { return Chosen.Cell; }
    // The cell as the resource now stands; raises IndexError where its place is gone.
    const res::TChosenCell& Current() const;
    const res::TCellRecord& Record() const { return *Current().Record; }
};

// The type of the cell objects, pixmoor.Cell (see CellObjects below).
using TCellObjects = python::TObjectType<TCell>;
const TCellObjects& CellObjects();

// One loop: base loop, mirrored (None for a picture's one loop) and its cells' objects.
using TLoopTuple = std::tuple<std::optional<int>, std::optional<int>, std::vector<py::object>>;

// A loaded view or picture with the palette in force, and the edits held for it. Decoding (but
// that of small cells, see kDecodedWithoutTheLock) runs without the interpreter lock, so that
// other Python threads go on meanwhile: once loaded, the state read is only read, but for the
// bitmap stream that the exporter's writers assemble a bitmap in (see Exported); an edit makes a
// new state to show (see Showing), which whoever decodes from the one before holds until done.
class TOpenedResource : public std::enable_shared_from_this<TOpenedResource> {
  public:
    TOpenedResource(std::string fileName, std::uint64_t maxPixels, std::uint64_t maxFileBytes)
        : FileName(std::move(fileName)), Kept(maxPixels) {
        State.MaxCellPixels = maxPixels;
        State.MaxFileBytes = maxFileBytes;
    }

    void ApplyPalette(const TPaletteSource& palette) {
        const auto* name = std::get_if<std::string>(&palette);
        const res::TPaletteShortfall shortfall = PythonErrorsFor(name ? *name : "", [&] {
            return name ? State.LoadPalFile(*name)
                        : State.LoadPalBytes(std::get<std::vector<std::uint8_t>>(palette));
        });
        if (shortfall.Any())
            FileWarnings.emplace_back(name ? *name : "", exporting::CutPaletteText(shortfall));
    }

    // The warnings of the palette files and of the resource's own palette block that ended
    // early, as (file name, text), the exporter's texts in the exporter's order; "" names bytes.
    std::vector<std::pair<py::bytes, std::string>> PaletteWarnings() const {
        std::vector<std::pair<py::bytes, std::string>> warnings;
        for (const auto& [file, text] : FileWarnings)
            warnings.emplace_back(py::bytes(file), text);
        if (OwnShortfall.Any())
            warnings.emplace_back(py::bytes(FileName), exporting::CutPaletteText(OwnShortfall));
        return warnings;
    }

    // The loads take standalone as given, or none: see LoadChoosing.
    void LoadFile(res::LoadedKind kind, std::optional<bool> standalone) {
        PythonErrorsFor(FileName, [&] {
            LoadChoosing(standalone, [&](bool prefixed) {
                State.LoadResourceFile(kind, FileName, prefixed);
                KeepPrefixOfFile(prefixed);
                OwnShortfall = State.ApplyEmbeddedPalette();
            });
        });
    }

    void LoadBytes(std::span<const std::uint8_t> data, res::LoadedKind kind,
                   std::optional<bool> standalone) {
        PythonErrorsFor(FileName, [&] {
            RequireFileSize(data.size());
            LoadChoosing(standalone, [&](bool prefixed) {
                State.LoadBytes(kind, data, prefixed);
                KeepPrefix(data.first(data.size() - State.FileData->size()));
                OwnShortfall = State.ApplyEmbeddedPalette();
            });
        });
    }

    // The same from a seekable binary stream, read from its start: its length is checked against
    // the file limit before anything is read, and only the data part is read, straight into the
    // core's buffer. Runs Python code, so the interpreter lock stays held.
    void LoadStream(const py::object& stream, res::LoadedKind kind,
                    std::optional<bool> standalone) {
        PythonErrorsFor(FileName, [&] {
            const auto size = stream.attr("seek")(0, 2).cast<std::int64_t>();
            RequireFileSize(static_cast<std::uint64_t>(size));
            LoadChoosing(standalone, [&](bool prefixed) {
                std::array<std::uint8_t, 4> head{};
                const std::size_t got = prefixed ? ReadStreamInto(stream, 0, head) : 0;
                const std::int64_t start = res::TResourceState::DataPartStart(
                    kind, prefixed, std::span(head).first(got), size);
                res::TByteBuffer data(static_cast<std::size_t>(size - start));
                const std::size_t read = ReadStreamInto(stream, start, {data.data(), data.size()});
                std::memset(data.data() + read, 0, data.size() - read);
                State.AdoptDataPart(kind, std::move(data));
                Prefix.resize(static_cast<std::size_t>(start));
                ReadStreamInto(stream, 0, Prefix);
                OwnShortfall = State.ApplyEmbeddedPalette();
            });
        });
    }

    // The same from a stream that cannot seek, read to its end (one byte past the file limit at
    // most, which is then refused) into one block. A reading from the first byte takes that
    // block itself, and gives it back for another reading; a reading with the prefix skipped
    // drops the prefix in place when it is the only one asked for, else takes a copy of the data
    // part (as the plain reading is kept to fall back on).
    void LoadUnseekable(const py::object& stream, res::LoadedKind kind,
                        std::optional<bool> standalone) {
        PythonErrorsFor(FileName, [&] {
            const std::uint64_t limit = State.MaxFileBytes;
            res::TByteBuffer whole = ReadToEnd(stream, limit + (limit < UINT64_MAX ? 1 : 0));
            RequireFileSize(whole.size());
            bool lent = false; // whether the state holds whole as its data
            LoadChoosing(standalone, [&](bool prefixed) {
                if (lent) whole = std::move(*State.FileData);
                lent = false;
                const auto bytes = whole.span();
                const std::int64_t start = res::TResourceState::DataPartStart(
                    kind, prefixed, bytes.first(std::min<std::size_t>(bytes.size(), 4)),
                    static_cast<std::int64_t>(bytes.size()));
                KeepPrefix(bytes.first(static_cast<std::size_t>(start)));
                if (start == 0 || standalone) {
                    whole.DropFront(static_cast<std::size_t>(start));
                    State.AdoptDataPart(kind, std::move(whole));
                    lent = start == 0;
                } else {
                    res::TByteBuffer part(bytes.size() - static_cast<std::size_t>(start));
                    std::memcpy(part.data(), bytes.data() + start, part.size());
                    State.AdoptDataPart(kind, std::move(part));
                }
                State.ApplyEmbeddedPalette();
            });
        });
    }

    // Whether the standalone prefix was skipped.
    bool Standalone() const { return SkippedPrefix; }

    // The name of the file read, empty for bytes and streams without one.
    py::bytes Name() const { return py::bytes(FileName); }

    // --- edits, held until the file is written ---
    //
    // The edits are a plan of the importer's over the bytes read. What Python shows of the
    // resource (the loops' lengths, the cells' records and pixels) is read from the bytes that the
    // plan gives, made again after each edit: it is what to_bytes() writes, so cells that share a
    // record, their data or a cell table show an edit made through any of them at once. An edit
    // that the importer refuses changes nothing.

    // The state Python shows: the one read, or the one the edits give. Who decodes without the
    // interpreter lock holds it, so that an edit meanwhile does not take it away.
    std::shared_ptr<const res::TResourceState> Showing() const {
        if (Shown) return Shown;
        return {shared_from_this(), &State};
    }

    // How many edits were made: a cell chosen before the last one is chosen again.
    std::uint64_t Edition() const { return Editions; }

    // The cell at (loop, cell) as the resource stands; IndexError where there is none.
    res::TChosenCell ChosenAt(int loop, int cell) const {
        const auto state = Showing();
        if (loop < 0 || loop >= LoopsOf(*state) || cell < 0 || cell >= CellsOf(*state, loop))
            throw py::index_error(imp::CellName(IsView(), loop, cell) +
                                  " is no longer in the resource");
        res::TChosenCell chosen =
            PythonErrorsFor(FileName, [&] { return res::ChooseCell(*state, loop, cell); });
        if (!chosen.Record) throw EDataError(FileName, chosen.NothingReason);
        return chosen;
    }

    py::object CellAt(int loop, int cell) {
        return CellObjects().New({shared_from_this(), ChosenAt(loop, cell), Editions});
    }

    // The number of cells of each loop as the resource stands.
    std::vector<int> CellCounts() const {
        const auto state = Showing();
        std::vector<int> counts;
        for (int loop = 0; loop < LoopsOf(*state); ++loop)
            counts.push_back(CellsOf(*state, loop));
        return counts;
    }

    // Refuses an image of width x height that no cell can take, before its pixels are made.
    void RequireImageSize(std::uint64_t width, std::uint64_t height) const {
        PythonErrorsFor("", [&] { imp::RequirePixels(width, height, State.MaxCellPixels); });
        if (width > UINT16_MAX || height > UINT16_MAX)
            throw py::value_error("a cell is at most 65535 pixels wide and 65535 high");
    }

    // Replaces the cell's pixels with an image's, its colours turned into indices of the palette
    // in force as the importer turns them (see Indexed); returns the importer's warnings.
    std::vector<std::string> Replace(const TCell& cell, const TGivenImage& image);

    // Sets the cell's shifts (those given), its pixels as they are.
    void SetShifts(const TCell& cell, std::optional<long long> x, std::optional<long long> y);

    // Adds a cell of the image's pixels at the end of loop (and of the loops that share its cell
    // table): its shifts those given, else 0, and its transparent colour that of the loop's last
    // cell, else 0, as the importer gives a new cell. Returns the importer's warnings.
    std::vector<std::string> Append(int loop, const TGivenImage& image);

    // Removes cell (0 to the loop's last) from loop: the cells after it move up one, each record
    // taking the next one's pixels, size, shifts and transparent colour, and the loop's last
    // record goes, as the importer removes cells.
    void Remove(int loop, int cell);

    // The whole file with the edits made (the bytes it was read from where there are none), and
    // the writer's warnings.
    std::pair<py::bytes, std::vector<std::string>> ToBytes() const {
        return {WithPrefix(Showing()->FileData->span()), ShownWarnings};
    }

    std::string Kind() const { return res::KindName(State.Kind); }

    std::pair<int, int> MaxSize() const {
        const auto state = Showing();
        return PythonErrorsFor(FileName, [&] {
            const res::TResourceOutline outline = res::DescribeHeader(*state);
            return std::pair<int, int>{outline.MaxWidth, outline.MaxHeight};
        });
    }

    // The 256 colours in force as red, green, blue bytes.
    py::bytes PaletteRgb() const {
        py::bytes rgb(nullptr, 3 * State.Palette.size());
        char* out = PyBytes_AS_STRING(rgb.ptr());
        for (const res::TPalEntry& e : State.Palette) {
            *out++ = static_cast<char>(e.Red);
            *out++ = static_cast<char>(e.Green);
            *out++ = static_cast<char>(e.Blue);
        }
        return rgb;
    }

    // What a Python resource takes when it is made, in one call (a call costs more than most of
    // these): the kind, whether the standalone prefix was skipped, the palette warnings and the
    // loops.
    std::tuple<std::string, bool, std::vector<std::pair<py::bytes, std::string>>,
               std::vector<TLoopTuple>>
    Contents() {
        return {Kind(), Standalone(), PaletteWarnings(), Loops()};
    }

    // Every loop record and cell record as the resource stands, chosen as pixmoor-export --info
    // chooses them.
    std::vector<TLoopTuple> Loops() {
        const auto state = Showing();
        return PythonErrorsFor(FileName, [&] {
            const res::TResourceOutline outline = res::DescribeResource(*state);
            outline.RequireReadable();
            std::vector<TLoopTuple> loops;
            loops.reserve(outline.Loops.size());
            for (const res::TLoopEntry& loop : outline.Loops)
                loops.push_back(LoopTuple(loop));
            return loops;
        });
    }

    // Whether the whole header and record structure is that of a resource of ours
    // (res::WellFormed): what a stream without a name must show before it is taken for a view or
    // picture.
    bool PlainlyOurs() const { return res::WellFormed(State); }

    // Raises why a resource without any cell has nothing to show.
    void RequireCells() const {
        PythonErrorsFor(FileName, [&] { res::RequireSomeCell(res::DescribeResource(State)); });
    }

    // The pixels of the cell that its data lacks, which decoding leaves at index 0 (the
    // exporter warns of them): told from the offsets for raw pixels, by decoding a run-length
    // cell.
    std::uint64_t MissingPixels(const TCell& cell) {
        // A copy: another thread may choose the cell again while the lock is let go.
        const res::TChosenCell chosen = cell.Current();
        const auto state = Showing();
        const py::gil_scoped_release release;
        return PythonErrorsFor(FileName, [&] { return res::CountMissingPixels(*state, chosen); });
    }

    // The pixels of one cell, width x height palette indexes, top row first.
    py::bytes Decode(int loop, int cell) {
        const auto state = Showing();
        return DecodeToBytes(
            PythonErrorsFor(FileName, [&] { return res::ChooseCell(*state, loop, cell); }));
    }

    // The cell's pixels, decoded when first asked for; the cells asked for last keep theirs
    // (see TPixelCache), so that asking a cell again hands out the same bytes object.
    py::bytes KeptPixels(const TCell& cell) {
        // A copy: another thread may choose the cell again while a large one is decoded.
        const res::TChosenCell chosen = cell.Current();
        return Kept.PixelsOf(python::TPixelCache::KeyOf(cell.Loop(), cell.Index()),
                             chosen.Record->PixelCount(), [&] { return DecodeToBytes(chosen); });
    }

    // The cell's pixels on a canvas of width x height (already checked against the cell limit)
    // with its top-left corner at (left, top) and the rest of the canvas its transparent colour.
    py::bytes DecodePlaced(int loop, int cell, int width, int height, int left, int top) {
        if (width <= 0 || height <= 0 ||
            std::uint64_t(width) * std::uint64_t(height) > State.MaxCellPixels)
            throw py::value_error("the canvas must have pixels, within the cell limit");
        const auto state = Showing();
        const res::TChosenCell chosen =
            PythonErrorsFor(FileName, [&] { return res::ChooseCell(*state, loop, cell); });
        // A cell of no pixels leaves the canvas as it is, wherever it is placed.
        const bool empty = !chosen.Record || chosen.Record->PixelCount() == 0;
        const int cellWidth = empty ? 0 : chosen.Record->Width;
        const int cellHeight = empty ? 0 : chosen.Record->Height;
        if (left < 0 || top < 0 || left + cellWidth > width || top + cellHeight > height)
            throw py::value_error("the cell must lie on the canvas");
        const auto canvasSize = std::size_t(width) * std::size_t(height);
        py::bytes out(nullptr, canvasSize);
        auto* canvas = reinterpret_cast<std::uint8_t*>(PyBytes_AS_STRING(out.ptr()));
        const py::gil_scoped_release release;
        PythonErrorsFor(FileName, [&] {
            const res::TCellImage image = res::DecodeCell(*state, chosen);
            const std::uint8_t* pixels = image.PixelSpan().data();
            std::memset(canvas, chosen.Record->Transparent, canvasSize);
            for (int y = 0; y < cellHeight; ++y)
                std::memcpy(canvas + std::size_t(top + y) * std::size_t(width) + std::size_t(left),
                            pixels + std::size_t(y) * std::size_t(cellWidth),
                            std::size_t(cellWidth));
        });
        return out;
    }

    // The cell's pixels in a new bytearray for its taker to change: copied from the pixels kept
    // where the cell is kept, else decoded straight into it.
    py::bytearray PixelsToChange(const TCell& cell) {
        const res::TChosenCell chosen = cell.Current(); // a copy, as in KeptPixels
        const py::object kept = Kept.Find(python::TPixelCache::KeyOf(cell.Loop(), cell.Index()));
        if (!kept) return DecodeToByteArray(chosen);
        PyObject* copy = PyByteArray_FromObject(kept.ptr());
        if (!copy) throw py::error_already_set();
        return py::reinterpret_steal<py::bytearray>(copy);
    }

    // The cell's pixels on a canvas (DecodePlaced), the cell and then the canvas refused above
    // the cell limit before anything is made.
    py::bytes Placed(const TCell& cell, std::pair<int, int> size, std::pair<int, int> corner) {
        if (cell.Record().PixelCount() > State.MaxCellPixels) DecodeToBytes(cell.Current());
        const auto [width, height] = size;
        if (std::uint64_t(std::max(width, 0)) * std::uint64_t(std::max(height, 0)) >
            State.MaxCellPixels)
            throw EDataError(FileName, res::SizeText(kFrameTooLarge, std::uint64_t(width),
                                                     std::uint64_t(height)));
        return DecodePlaced(cell.Loop(), cell.Index(), width, height, corner.first, corner.second);
    }

    // --- the exporter's writers: the bytes pixmoor-export writes with the same options ---

    // The chosen cell as -o OUT.png or OUT.bmp writes it (bmp: the bitmap the window shows,
    // which is never scaled or keyed); format is the extension without its dot.
    py::bytes ExportCell(int loop, int cell, const std::string& format, int scale,
                         bool transparent) {
        return ExportedImage(Options(loop, cell, scale, transparent), "." + format,
                             exporting::kUseCell);
    }

    // The chosen loop (a picture's cells) as -o OUT.gif writes it.
    py::bytes ExportGif(int loop, int scale, bool transparent, int delayMs) {
        exporting::TExportOptions options = Options(loop, 0, scale, transparent);
        options.DelayMs = delayMs;
        return ExportedImage(options, ".gif", exporting::kUseAnimation);
    }

    // Every cell on one sheet as --sheet NAME writes it: the PNG and its JSON, which names the
    // image name.
    std::pair<py::bytes, std::string> ExportSheet(const std::string& name, int scale,
                                                  bool transparent) {
        std::string json;
        py::bytes png = Exported([&] {
            std::vector<std::vector<res::TDecodedCell>> rows;
            exporting::TSheetBytes sheet =
                exporting::SheetBytes(Options(0, 0, scale, transparent), name, State, rows);
            json = std::move(sheet.Json);
            return std::move(sheet.Png);
        });
        return {std::move(png), std::move(json)};
    }

    // The colours in force as --palette-out writes them to a file of this name (its extension
    // names the format).
    py::bytes ExportPalette(const std::string& name) {
        return Exported([&] { return exporting::PaletteBytes(name, State); });
    }

    // The first cell as --thumbnail SIZE writes it.
    py::bytes ExportThumbnail(int size) {
        exporting::TExportOptions options = Options(0, 0, 1, false);
        options.Thumbnail = size;
        return Exported([&] {
            std::vector<res::TDecodedCell> decoded;
            return exporting::ThumbnailBytes(options, State, decoded);
        });
    }

  private:
    bool IsView() const { return State.Kind == res::lkView; }

    // The loops of state, and the cells of one of them, raised as the module's errors.
    int LoopsOf(const res::TResourceState& state) const {
        return PythonErrorsFor(FileName, [&] { return res::CountLoops(state); });
    }
    int CellsOf(const res::TResourceState& state, int loop) const {
        return PythonErrorsFor(FileName, [&] { return res::CountCells(state, loop); });
    }

    // A cell's pixels, chosen in the state shown now, decoded straight into a new bytes object. A
    // cell without record, or above the cell limit, raises before anything is allocated.
    py::bytes DecodeToBytes(const res::TChosenCell& chosen) {
        const auto state = Showing();
        const std::size_t size = RequireDecodable(*state, chosen);
        py::bytes out(nullptr, size + res::TCellImage::kCellSlack);
        DecodeInto(*state, chosen, PyBytes_AS_STRING(out.ptr()));
        return Sized(std::move(out), size);
    }

    // The same into a new bytearray, which its taker may change.
    py::bytearray DecodeToByteArray(const res::TChosenCell& chosen) {
        const auto state = Showing();
        const std::size_t size = RequireDecodable(*state, chosen);
        py::bytearray out(nullptr, size + res::TCellImage::kCellSlack);
        DecodeInto(*state, chosen, PyByteArray_AS_STRING(out.ptr()));
        // Shortened by less than half, a bytearray keeps its block: nothing moves.
        if (PyByteArray_Resize(out.ptr(), static_cast<Py_ssize_t>(size)) != 0)
            throw py::error_already_set();
        return out;
    }

    // The pixels of a chosen cell, raising when there is none or the cell is above the limit.
    std::size_t RequireDecodable(const res::TResourceState& state,
                                 const res::TChosenCell& chosen) const {
        PythonErrorsFor(FileName, [&] {
            if (!chosen.Record || chosen.Record->PixelCount() > state.MaxCellPixels)
                res::DecodeCell(state, chosen);
        });
        return chosen.Record->PixelCount();
    }

    // Decodes a chosen cell that RequireDecodable passed into block, which has room for its
    // pixels and the decoders' slack; without the interpreter lock from kDecodedWithoutTheLock
    // pixels on.
    void DecodeInto(const res::TResourceState& state, const res::TChosenCell& chosen, char* block) {
        const std::span pixels(reinterpret_cast<std::uint8_t*>(block),
                               chosen.Record->PixelCount() + res::TCellImage::kCellSlack);
        const auto decode = [&] {
            PythonErrorsFor(FileName, [&] {
                res::TCellImage image(chosen.Record->Width, chosen.Record->Height,
                                      state.MaxCellPixels, pixels);
                res::DecodeCellInto(state, chosen, image);
            });
        };
        if (chosen.Record->PixelCount() < kDecodedWithoutTheLock) return decode();
        const py::gil_scoped_release release;
        decode();
    }

    exporting::TExportOptions Options(int loop, int cell, int scale, bool transparent) const {
        exporting::TExportOptions options;
        options.Loop = loop;
        options.Cell = cell;
        options.Scale = scale;
        options.Transparent = transparent;
        options.MaxPixels = State.MaxCellPixels;
        return options;
    }

    // The image of the format named by extension among those of uses, as its writer makes it.
    py::bytes ExportedImage(const exporting::TExportOptions& options, const std::string& extension,
                            exporting::TOutputUses uses) {
        const exporting::TOutputFormat* format = exporting::FormatFor(extension, uses);
        if (!format) throw py::value_error("no image format " + extension);
        return Exported([&] {
            std::vector<res::TDecodedCell> decoded;
            return format->WriteImage(options, State, decoded);
        });
    }

    // Runs a writer on the state without the interpreter lock, its errors as the module's. The
    // writers' lock keeps two of them from sharing the state's bitmap stream.
    template <typename F> py::bytes Exported(F&& write) {
        std::vector<std::uint8_t> bytes;
        {
            const py::gil_scoped_release release;
            const std::lock_guard lock(WriterMutex);
            bytes = PythonErrorsFor(FileName, write);
        }
        return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }

    void RequireFileSize(std::uint64_t size) const {
        if (size > State.MaxFileBytes)
            throw res::EResourceError(res::FileTooLargeText(size, State.MaxFileBytes));
    }

    // Loads with the prefix as standalone says; with none, takes the reading that the one guess
    // gives (res::PlainReadingStands, res::PrefixedReadingFits): the plain one where it has a cell
    // to show, else the prefixed one where it fits, else the plain one and its error. The palette
    // in force before is restored between tries.
    template <typename F> void LoadChoosing(std::optional<bool> standalone, F&& load) {
        SkippedPrefix = standalone.value_or(false);
        if (standalone) {
            load(*standalone);
            return;
        }
        const res::TPalette before = State.Palette;
        std::exception_ptr plainError;
        try {
            load(false);
            if (res::PlainReadingStands(State)) return;
        } catch (const res::EResourceError&) {
            plainError = std::current_exception();
        }
        State.Palette = before;
        try {
            load(true);
            if (res::PrefixedReadingFits(State)) {
                SkippedPrefix = true;
                return;
            }
        } catch (const res::EResourceError&) {
        }
        State.Palette = before;
        if (plainError) std::rethrow_exception(plainError);
        load(false); // what the plain reading found stands, as without a choice
    }

    TLoopTuple LoopTuple(const res::TLoopEntry& loop) {
        std::vector<py::object> cells;
        cells.reserve(loop.Cells.size());
        for (const res::TCellEntry& cell : loop.Cells)
            cells.push_back(CellObjects().New({shared_from_this(), cell.Chosen, Editions}));
        if (!loop.Record) return {std::nullopt, std::nullopt, std::move(cells)};
        return {loop.Record->BaseLoop, loop.Record->Mirrored, std::move(cells)};
    }

    // The prefix of a standalone file kept before the data part, so that the file is written
    // whole again.
    void KeepPrefix(std::span<const std::uint8_t> prefix) {
        Prefix.assign(prefix.begin(), prefix.end());
    }

    void KeepPrefixOfFile(bool prefixed) {
        Prefix.clear();
        if (!prefixed) return;
        rtl::TFile file(FileName);
        Prefix.resize(static_cast<std::size_t>(file.FileSize()) - State.FileData->size());
        Prefix.resize(file.BlockRead(Prefix.data(), Prefix.size()));
    }

    py::bytes WithPrefix(std::span<const std::uint8_t> data) const {
        py::bytes out(nullptr, Prefix.size() + data.size());
        char* at = PyBytes_AS_STRING(out.ptr());
        std::memcpy(at, Prefix.data(), Prefix.size());
        std::memcpy(at + Prefix.size(), data.data(), data.size());
        return out;
    }

    using TEdits = std::map<std::pair<int, int>, imp::TCellContent>; // by (loop, cell)

    // Makes edits and counts the resource's, and what it shows the bytes they give; raises,
    // changing nothing, where the importer refuses them.
    void Commit(TEdits edits, std::map<int, int> counts);

    // Which loops and cells the writer edits as one, read once.
    const imp::TSharing& Sharing() {
        if (!Shares)
            Shares = PythonErrorsFor(FileName, [&] {
                return imp::DescribeSharing(State.FileData->span(), State.Kind, false);
            });
        return *Shares;
    }

    int CountRead(int loop) {
        return static_cast<int>(Sharing().GroupOfCell.at(std::size_t(loop)).size());
    }

    // The loops that reach loop's cell table, loop among them: their cells are the same records.
    std::vector<int> TableMates(int loop) {
        const std::vector<int>& tables = Sharing().TableOfLoop;
        std::vector<int> mates;
        for (std::size_t l = 0; l < tables.size(); ++l)
            if (tables[l] == tables.at(std::size_t(loop))) mates.push_back(static_cast<int>(l));
        return mates;
    }

    // The places that are one cell with (loop, cell), itself among them: for a cell of the bytes
    // read, those of its record group; for a cell added, the same place of the loops that share
    // its cell table.
    std::vector<std::pair<int, int>> OneCellWith(int loop, int cell) {
        const std::vector<std::vector<int>>& groups = Sharing().GroupOfCell;
        std::vector<std::pair<int, int>> places;
        if (cell >= CountRead(loop)) {
            for (int l : TableMates(loop))
                places.emplace_back(l, cell);
            return places;
        }
        const int group = groups[std::size_t(loop)][std::size_t(cell)];
        for (std::size_t l = 0; l < groups.size(); ++l)
            for (std::size_t c = 0; c < groups[l].size(); ++c)
                if (groups[l][c] == group) places.emplace_back(int(l), int(c));
        return places;
    }

    // The edit held for the cell at (loop, cell), made through it or through a place that is one
    // cell with it; none where the cell is as read.
    std::optional<imp::TCellContent> HeldEdit(int loop, int cell) {
        for (const auto& place : OneCellWith(loop, cell))
            if (const auto found = Edits.find(place); found != Edits.end()) return found->second;
        return std::nullopt;
    }

    // Puts content into edits as the one edit of the cell at (loop, cell) and of every place that
    // is one cell with it.
    void Hold(TEdits& edits, int loop, int cell, imp::TCellContent content) {
        for (const auto& place : OneCellWith(loop, cell))
            edits.erase(place);
        edits[{loop, cell}] = std::move(content);
    }

    // The counts with loop's, and that of every loop sharing its cell table, set to count; a
    // count equal to the one read is no change.
    std::map<int, int> WithCount(int loop, int count) {
        std::map<int, int> counts = Counts;
        for (int l : TableMates(loop)) {
            if (count == CountRead(l))
                counts.erase(l);
            else
                counts[l] = count;
        }
        return counts;
    }

    // The cell at (loop, cell) of state as an edit that gives it as it is: pixels, size, shifts
    // and transparent colour.
    imp::TCellContent ContentOf(const res::TResourceState& state, int loop, int cell) const {
        const res::TChosenCell chosen = ChosenAt(loop, cell);
        const res::TCellImage image =
            PythonErrorsFor(FileName, [&] { return res::DecodeCell(state, chosen); });
        imp::TCellContent content;
        content.Width = chosen.Record->Width;
        content.Height = chosen.Record->Height;
        content.Pixels.assign(image.PixelSpan().begin(), image.PixelSpan().end());
        content.XShift = chosen.Record->XShift;
        content.YShift = chosen.Record->YShift;
        content.Transparent = chosen.Record->Transparent;
        return content;
    }

    // The image's pixels as indices of the palette in force, as the importer maps an image's
    // colours for a cell whose pixels are original (none for a new cell) and whose transparent
    // colour is transparent.
    imp::TIndexedCell Indexed(const TGivenImage& given, const std::string& cell,
                              const res::TCellImage* original, std::uint8_t transparent) const;

    std::string FileName;
    std::vector<std::uint8_t> Prefix;
    res::TResourceState State;
    std::mutex WriterMutex; // see Exported
    bool SkippedPrefix = false;
    std::vector<std::pair<std::string, std::string>> FileWarnings; // of palette files, in order
    res::TPaletteShortfall OwnShortfall;                           // of the reading kept
    python::TPixelCache Kept;

    TEdits Edits;
    std::map<int, int> Counts; // of loops whose number of cells changed
    // The state the edits give, with the writer's warnings; none without edits.
    std::shared_ptr<const res::TResourceState> Shown;
    std::vector<std::string> ShownWarnings;
    std::uint64_t Editions = 0;
    std::optional<imp::TSharing> Shares;
};

const res::TChosenCell& TCell::Current() const {
    if (Edition != Owner->Edition()) {
        Chosen = Owner->ChosenAt(Chosen.Loop, Chosen.Cell);
        Edition = Owner->Edition();
    }
    return Chosen;
}

// Why a shift cannot be value (its text).
py::value_error ShiftOutOfRange(const std::string& value) {
    return py::value_error("a shift is -32768 to 32767, not " + value);
}

std::int16_t ShiftValue(long long value) {
    if (value < INT16_MIN || value > INT16_MAX) throw ShiftOutOfRange(std::to_string(value));
    return static_cast<std::int16_t>(value);
}

// The image Python handed over, as the readers of image files give theirs.
imp::TInputImage InputImage(int width, int height, bool indexed, const std::string& data,
                            const std::string& palette, const res::TPalette& inForce) {
    imp::TInputImage image;
    image.Width = width;
    image.Height = height;
    image.Indexed = indexed;
    const std::size_t pixels = image.PixelCount();
    if (data.size() != pixels * (indexed ? 1 : 4))
        throw py::value_error("the pixel data does not match the image's size");
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
    if (!indexed) {
        image.Colours.resize(pixels);
        for (std::size_t i = 0; i < pixels; ++i, bytes += 4)
            image.Colours[i] = {bytes[0], bytes[1], bytes[2], bytes[3]};
        return image;
    }
    image.Indices.assign(bytes, bytes + pixels);
    image.Palette.resize(256);
    const auto* colours = reinterpret_cast<const std::uint8_t*>(palette.data());
    for (std::size_t i = 0; i < 256; ++i) {
        if (palette.empty())
            image.Palette[i] = {inForce[i].Red, inForce[i].Green, inForce[i].Blue, 255};
        else if (palette.size() == 1024)
            image.Palette[i] = {colours[4 * i], colours[4 * i + 1], colours[4 * i + 2],
                                colours[4 * i + 3]};
        else
            throw py::value_error("the palette must be 256 colours of 4 bytes");
    }
    return image;
}

imp::TIndexedCell TOpenedResource::Indexed(const TGivenImage& given, const std::string& cell,
                                           const res::TCellImage* original,
                                           std::uint8_t transparent) const {
    RequireImageSize(std::uint64_t(std::max(given.Width, 0)),
                     std::uint64_t(std::max(given.Height, 0)));
    const imp::TInputImage image = InputImage(given.Width, given.Height, given.Indexed, given.Data,
                                              given.Palette, State.Palette);
    imp::TColourTarget target;
    target.Palette = &State.Palette;
    target.Original = original && !original->Empty() ? original : nullptr;
    target.Transparent = transparent;
    target.Nearest = given.Nearest;
    target.NearestOption = "nearest=True";
    target.Cell = cell;
    return PythonErrorsFor(FileName, [&] {
        const py::gil_scoped_release release;
        return imp::ToIndices(image, target);
    });
}

void TOpenedResource::Commit(TEdits edits, std::map<int, int> counts) {
    std::shared_ptr<res::TResourceState> shown;
    std::vector<std::string> warnings;
    if (!edits.empty() || !counts.empty()) {
        imp::TImportPlan plan;
        plan.CellCounts = counts;
        plan.WarnOfCounts = false; // asked for by name
        // Each edit is named by its cell, so that two different edits of one cell are refused
        // naming both.
        for (const auto& [at, content] : edits)
            plan.Edits.push_back(
                {at.first, at.second, content, imp::CellName(IsView(), at.first, at.second)});
        shown = std::make_shared<res::TResourceState>();
        shown->Palette = State.Palette;
        shown->MaxCellPixels = State.MaxCellPixels;
        const py::gil_scoped_release release;
        PythonErrorsFor(FileName, [&] {
            imp::TImportResult result =
                imp::ApplyImport(State.FileData->span(), State.Kind, false, plan);
            shown->LoadBytes(State.Kind, result.Bytes, false);
            warnings = std::move(result.Warnings);
        });
    }
    Edits = std::move(edits);
    Counts = std::move(counts);
    Shown = std::move(shown);
    ShownWarnings = std::move(warnings);
    ++Editions;
    Kept.Clear();
}

std::vector<std::string> TOpenedResource::Replace(const TCell& cell, const TGivenImage& given) {
    const res::TChosenCell chosen = cell.Current();
    const auto state = Showing();
    const res::TCellImage original =
        PythonErrorsFor(FileName, [&] { return res::DecodeCell(*state, chosen); });
    imp::TIndexedCell indexed = Indexed(given, imp::CellName(IsView(), chosen.Loop, chosen.Cell),
                                        &original, chosen.Record->Transparent);
    imp::TCellContent content = HeldEdit(chosen.Loop, chosen.Cell).value_or(imp::TCellContent());
    content.Width = static_cast<std::uint16_t>(given.Width);
    content.Height = static_cast<std::uint16_t>(given.Height);
    content.Pixels = std::move(indexed.Pixels);
    if (given.Shifts) {
        content.XShift = ShiftValue(given.Shifts->first);
        content.YShift = ShiftValue(given.Shifts->second);
    }
    TEdits edits = Edits;
    Hold(edits, chosen.Loop, chosen.Cell, std::move(content));
    Commit(std::move(edits), Counts);
    return std::move(indexed.Warnings);
}

void TOpenedResource::SetShifts(const TCell& cell, std::optional<long long> x,
                                std::optional<long long> y) {
    const std::optional<std::int16_t> xShift = x ? std::optional(ShiftValue(*x)) : std::nullopt;
    const std::optional<std::int16_t> yShift = y ? std::optional(ShiftValue(*y)) : std::nullopt;
    const res::TChosenCell chosen = cell.Current();
    std::optional<imp::TCellContent> content = HeldEdit(chosen.Loop, chosen.Cell);
    if (!content) {
        // The pixels as they are; the transparent colour the record's own.
        content = ContentOf(*Showing(), chosen.Loop, chosen.Cell);
        content->XShift = content->YShift = std::nullopt;
        content->Transparent = std::nullopt;
    }
    if (xShift) content->XShift = xShift;
    if (yShift) content->YShift = yShift;
    TEdits edits = Edits;
    Hold(edits, chosen.Loop, chosen.Cell, std::move(*content));
    Commit(std::move(edits), Counts);
}

std::vector<std::string> TOpenedResource::Append(int loop, const TGivenImage& given) {
    const auto state = Showing();
    const int count = CellsOf(*state, loop);
    std::uint8_t transparent = 0;
    if (count > 0) transparent = ChosenAt(loop, count - 1).Record->Transparent;
    imp::TIndexedCell indexed =
        Indexed(given, imp::CellName(IsView(), loop, count), nullptr, transparent);
    imp::TCellContent content;
    content.Width = static_cast<std::uint16_t>(given.Width);
    content.Height = static_cast<std::uint16_t>(given.Height);
    content.Pixels = std::move(indexed.Pixels);
    content.XShift = given.Shifts ? ShiftValue(given.Shifts->first) : 0;
    content.YShift = given.Shifts ? ShiftValue(given.Shifts->second) : 0;
    content.Transparent = transparent;
    TEdits edits = Edits;
    Hold(edits, loop, count, std::move(content));
    Commit(std::move(edits), WithCount(loop, count + 1));
    return std::move(indexed.Warnings);
}

void TOpenedResource::Remove(int loop, int cell) {
    const auto state = Showing();
    const int count = CellsOf(*state, loop);
    if (cell < 0 || cell >= count) throw py::index_error("cell index out of range");
    // The places whose record takes the next cell's content; a place that is one cell with the
    // next one has it already. The cells moved are held together, so what their records claim
    // is checked before any of them is decoded.
    std::vector<int> moved;
    std::uint64_t pixels = 0;
    for (int c = cell; c + 1 < count; ++c) {
        const auto same = OneCellWith(loop, c);
        if (std::find(same.begin(), same.end(), std::pair(loop, c + 1)) != same.end()) continue;
        moved.push_back(c);
        pixels += ChosenAt(loop, c + 1).Record->PixelCount();
    }
    PythonErrorsFor(FileName, [&] { exporting::RequireHoldable(*state, pixels); });
    const std::vector<int> mates = TableMates(loop);
    TEdits edits = Edits;
    for (int c : moved) {
        imp::TCellContent next = ContentOf(*state, loop, c + 1);
        for (int l : mates)
            edits.erase({l, c});
        edits[{loop, c}] = std::move(next);
    }
    // The last place goes; an edit held there stays with the places that are one cell with it.
    const std::vector<int> counts = CellCounts();
    for (int l : mates) {
        const auto held = edits.find({l, count - 1});
        if (held == edits.end()) continue;
        imp::TCellContent content = std::move(held->second);
        edits.erase(held);
        for (const auto& [a, b] : OneCellWith(l, count - 1)) {
            const bool stays = std::find(mates.begin(), mates.end(), a) == mates.end()
                                   ? b < counts[std::size_t(a)]
                                   : b < count - 1;
            if (stays) {
                edits.try_emplace({a, b}, std::move(content));
                break;
            }
        }
    }
    Commit(std::move(edits), WithCount(loop, count - 1));
}

TGivenImage GivenImage(int width, int height, bool indexed, const py::bytes& data,
                       const py::bytes& palette, bool nearest,
                       std::optional<std::pair<int, int>> shifts) {
    return {width, height, indexed, std::string(data), std::string(palette), nearest, shifts};
}

void WriteAtomically(const py::bytes& name, const py::bytes& data, bool overwrite) {
    const std::string file = FileNameOf(name);
    const std::string bytes(data);
    const py::gil_scoped_release release;
    PythonErrorsFor(file, [&] {
        rtl::ForFile(file, [&] {
            exporting::WriteFileAtomically(
                file, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                overwrite);
        });
    });
}

using TNamedTexts = std::vector<std::pair<py::bytes, std::string>>;

// The kind of resource the sheet's JSON says its cells make.
res::LoadedKind SheetKind(const imp::TImportOptions& options) {
    const std::string& sheet = options.Inputs.front();
    const std::string kind = rtl::ForFile(sheet, [&] {
        return imp::ReadSheetJson(imp::ReadInputFile(sheet, std::min(options.MaxFileBytes,
                                                                     imp::kMaxSheetJsonBytes)))
            .Kind;
    });
    return kind == res::KindName(res::lkView) ? res::lkView : res::lkPicture;
}

// What pixmoor-import makes of options, nothing written: the new file's bytes and its warnings
// as (file name, text). Errors of the system (a file not there) are FileError, the rest
// DataError, each naming its file.
std::pair<py::bytes, TNamedTexts> ImportedBytes(imp::TImportOptions options) {
    imp::TImportOutcome outcome;
    {
        const py::gil_scoped_release release;
        try {
            if (options.New && !options.Kind) options.Kind = SheetKind(options);
            outcome = imp::ImportToBytes(options);
        } catch (const rtl::EFileError& e) {
            if (e.Errno != 0) throw;
            throw EDataError(e.File, e.what());
        }
    }
    TNamedTexts warnings;
    for (const imp::TImportWarning& w : outcome.Warnings)
        warnings.emplace_back(py::bytes(w.File), w.Text);
    return {py::bytes(reinterpret_cast<const char*>(outcome.Bytes.data()), outcome.Bytes.size()),
            std::move(warnings)};
}

imp::TImportOptions ImportOptions(const std::vector<py::bytes>& inputs,
                                  const std::optional<std::string>& kind, bool standalone,
                                  bool nearest, const std::vector<py::bytes>& palettes,
                                  const py::bytes& paletteBlock, std::uint64_t maxPixels,
                                  std::uint64_t maxFileBytes) {
    imp::TImportOptions options;
    for (const py::bytes& input : inputs)
        options.Inputs.push_back(FileNameOf(input));
    if (kind) options.Kind = KindOf(*kind);
    options.Standalone = standalone;
    options.Nearest = nearest;
    for (const py::bytes& palette : palettes)
        options.Palettes.push_back(FileNameOf(palette));
    options.PaletteBlock = FileNameOf(paletteBlock);
    options.MaxPixels = maxPixels;
    options.MaxFileBytes = maxFileBytes;
    return options;
}

// pixmoor-import --into INTO INPUT...: the original with the inputs' cells put in.
std::pair<py::bytes, TNamedTexts>
ImportInto(const py::bytes& into, const std::vector<py::bytes>& inputs, const std::string& kind,
           bool standalone, bool nearest, const std::vector<py::bytes>& palettes,
           const py::bytes& paletteBlock, std::uint64_t maxPixels, std::uint64_t maxFileBytes) {
    imp::TImportOptions options = ImportOptions(inputs, kind, standalone, nearest, palettes,
                                                paletteBlock, maxPixels, maxFileBytes);
    options.Into = FileNameOf(into);
    return ImportedBytes(options);
}

// pixmoor-import --new SHEET: a new view or picture of kind (none: the kind the sheet says) from
// one sheet's JSON.
std::pair<py::bytes, TNamedTexts> ImportNew(const py::bytes& sheet,
                                            const std::optional<std::string>& kind, bool nearest,
                                            const std::vector<py::bytes>& palettes,
                                            const py::bytes& paletteBlock, std::uint64_t maxPixels,
                                            std::uint64_t maxFileBytes) {
    imp::TImportOptions options = ImportOptions({sheet}, kind, false, nearest, palettes,
                                                paletteBlock, maxPixels, maxFileBytes);
    options.New = true;
    return ImportedBytes(options);
}

// Opens a resource file: the palette files first, in order, then the resource with its own
// palette block, as pixmoor-export --palette does.
std::shared_ptr<TOpenedResource> OpenFile(const py::bytes& path, const std::string& kind,
                                          std::optional<bool> standalone, const py::list& palettes,
                                          std::uint64_t maxPixels, std::uint64_t maxFileBytes) {
    const res::LoadedKind k = KindOf(kind);
    const std::vector<TPaletteSource> sources = PaletteSources(palettes);
    auto opened = std::make_shared<TOpenedResource>(FileNameOf(path), maxPixels, maxFileBytes);
    const py::gil_scoped_release release;
    for (const TPaletteSource& source : sources)
        opened->ApplyPalette(source);
    opened->LoadFile(k, standalone);
    return opened;
}

// The same from the bytes of a resource file, refused above the file limit before they are
// copied.
std::shared_ptr<TOpenedResource> OpenBytes(const py::buffer& data, const std::string& kind,
                                           std::optional<bool> standalone, const py::list& palettes,
                                           std::uint64_t maxPixels, std::uint64_t maxFileBytes) {
    const res::LoadedKind k = KindOf(kind);
    const std::vector<TPaletteSource> sources = PaletteSources(palettes);
    const py::buffer_info info = data.request();
    if (info.ndim != 1 || info.itemsize != 1 || info.strides[0] != 1)
        throw py::type_error("data must be bytes or a contiguous buffer of bytes");
    const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(info.ptr),
                                              static_cast<std::size_t>(info.size));
    auto opened = std::make_shared<TOpenedResource>(std::string(), maxPixels, maxFileBytes);
    const py::gil_scoped_release release;
    for (const TPaletteSource& source : sources)
        opened->ApplyPalette(source);
    opened->LoadBytes(bytes, k, standalone);
    return opened;
}

// The same from a seekable binary stream; name is the stream's file name, if it has one.
std::shared_ptr<TOpenedResource> OpenStream(const py::object& stream, const py::bytes& name,
                                            const std::string& kind, std::optional<bool> standalone,
                                            const py::list& palettes, std::uint64_t maxPixels,
                                            std::uint64_t maxFileBytes) {
    const res::LoadedKind k = KindOf(kind);
    const std::vector<TPaletteSource> sources = PaletteSources(palettes);
    auto opened = std::make_shared<TOpenedResource>(std::string(name), maxPixels, maxFileBytes);
    {
        const py::gil_scoped_release release;
        for (const TPaletteSource& source : sources)
            opened->ApplyPalette(source);
    }
    opened->LoadStream(stream, k, standalone);
    return opened;
}

// The same from a binary stream that cannot seek, read from where it stands to its end; its
// errors name no file, as those of bytes do.
std::shared_ptr<TOpenedResource> OpenUnseekable(const py::object& stream, const std::string& kind,
                                                std::optional<bool> standalone,
                                                const py::list& palettes, std::uint64_t maxPixels,
                                                std::uint64_t maxFileBytes) {
    const res::LoadedKind k = KindOf(kind);
    const std::vector<TPaletteSource> sources = PaletteSources(palettes);
    auto opened = std::make_shared<TOpenedResource>(std::string(), maxPixels, maxFileBytes);
    {
        const py::gil_scoped_release release;
        for (const TPaletteSource& source : sources)
            opened->ApplyPalette(source);
    }
    opened->LoadUnseekable(stream, k, standalone);
    return opened;
}

// The canvas that the exporter's animations put cells of these sizes and shifts on, each given
// as (width, height, x shift, y shift): its size and each cell's top-left corner on it.
std::tuple<int, int, std::vector<std::pair<int, int>>>
PlaceCells(const std::vector<std::tuple<int, int, int, int>>& cells) {
    // The values come from cells' records: 16-bit sizes and signed 16-bit shifts.
    std::vector<res::TCellRecord> records;
    records.reserve(cells.size());
    for (const auto& [width, height, xShift, yShift] : cells)
        records.push_back({static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height),
                           static_cast<std::int16_t>(xShift), static_cast<std::int16_t>(yShift), 0,
                           0});
    const res::TLoopCanvas canvas = res::PlaceOnCanvas(records);
    PythonErrorsFor("", [&] { exporting::RequireGifCanvas(canvas); });
    std::vector<std::pair<int, int>> places;
    places.reserve(canvas.Places.size());
    for (const res::TCellPlace& p : canvas.Places)
        places.emplace_back(p.Left, p.Top);
    return {canvas.Width, canvas.Height, std::move(places)};
}

std::optional<std::string> KindOfFileName(const py::bytes& name) {
    const auto kind = res::KindFromFileName(std::string(name));
    if (!kind) return std::nullopt;
    return res::KindName(*kind);
}

// --- The cell objects (pixmoor.Cell) ---

// Sets the Python error for the error in flight, as pybind11 would for a function of the module:
// the core's file and data errors as pixmoor's own (see RaiseInPython).
void SetPythonError(std::exception_ptr error) noexcept {
    try {
        std::rethrow_exception(error);
    } catch (py::error_already_set& e) {
        e.restore();
    } catch (const py::builtin_exception& e) {
        e.set_error();
    } catch (const rtl::EFileError& e) {
        try {
            RaiseInPython(e);
        } catch (py::error_already_set& raising) {
            raising.restore();
        }
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
    } catch (...) {
        PyErr_SetString(PyExc_RuntimeError, "unknown error");
    }
}

// A value as a Python object: itself where it is one.
template <typename T> py::object AsPython(T value) {
    if constexpr (std::is_base_of_v<py::object, T>)
        return value;
    else
        return py::cast(value);
}

// A getter of the cell's attribute that Get gives.
template <auto Get> PyObject* CellGetter(PyObject* self, void*) {
    try {
        return AsPython(Get(TCellObjects::ValueOf(self))).release().ptr();
    } catch (...) {
        SetPythonError(std::current_exception());
        return nullptr;
    }
}

// The shift given to a cell, as pybind11 takes a whole number (an int or what has __index__, not
// a float); one beyond 64 bits is refused as any shift out of range is.
long long ShiftGiven(PyObject* value) {
    if (PyFloat_Check(value) || !PyIndex_Check(value))
        throw py::type_error(std::string("a whole number is needed, not ") +
                             Py_TYPE(value)->tp_name);
    int overflow = 0;
    const long long number = PyLong_AsLongLongAndOverflow(value, &overflow);
    if (number == -1 && PyErr_Occurred()) throw py::error_already_set();
    if (overflow != 0) throw ShiftOutOfRange(py::str(value));
    return number;
}

// A setter of the cell's shift that Set sets; it cannot be deleted.
template <auto Set> int CellSetter(PyObject* self, PyObject* value, void*) {
    try {
        if (!value) throw py::attribute_error("can't delete attribute");
        Set(TCellObjects::ValueOf(self), ShiftGiven(value));
        return 0;
    } catch (...) {
        SetPythonError(std::current_exception());
        return -1;
    }
}

// The cell's attributes (the type's table, which Python reads but never changes).
PyGetSetDef kCellAttributes[] = {
    {"loop", CellGetter<[](const TCell& c) { return c.Loop(); }>, nullptr,
     "The number of the cell's loop (0 for a picture's cells).", nullptr},
    {"index", CellGetter<[](const TCell& c) { return c.Index(); }>, nullptr,
     "The cell's place in its loop.", nullptr},
    {"width", CellGetter<[](const TCell& c) { return c.Record().Width; }>, nullptr,
     "The width in pixels, from the record.", nullptr},
    {"height", CellGetter<[](const TCell& c) { return c.Record().Height; }>, nullptr,
     "The height in pixels, from the record.", nullptr},
    {"x_shift", CellGetter<[](const TCell& c) { return c.Record().XShift; }>,
     CellSetter<[](const TCell& c, long long x) { c.Owner->SetShifts(c, x, std::nullopt); }>,
     "The x shift, a signed 16-bit value; setting it is an edit of the resource.", nullptr},
    {"y_shift", CellGetter<[](const TCell& c) { return c.Record().YShift; }>,
     CellSetter<[](const TCell& c, long long y) { c.Owner->SetShifts(c, std::nullopt, y); }>,
     "The y shift, a signed 16-bit value; setting it is an edit of the resource.", nullptr},
    {"transparent", CellGetter<[](const TCell& c) { return c.Record().Transparent; }>, nullptr,
     "The transparent colour's palette index.", nullptr},
    {"compression", CellGetter<[](const TCell& c) { return c.Record().Compression; }>, nullptr,
     "The compression byte of the record.", nullptr},
    {"missing_pixels", CellGetter<[](const TCell& c) { return c.Owner->MissingPixels(c); }>,
     nullptr,
     "How many of the cell's pixels its data lacks: the file ends before them, and ``pixels`` "
     "has index 0 there (pixmoor-export warns of them). 0 for a whole cell.",
     nullptr},
    {"pixels", CellGetter<[](const TCell& c) { return c.Owner->KeptPixels(c); }>, nullptr,
     "``width * height`` palette indexes as bytes, top row first, decoded when first asked for.",
     nullptr},
    {"_palette_bytes", CellGetter<[](const TCell& c) { return c.Owner->PaletteRgb(); }>, nullptr,
     nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

// Made once, when the module is imported, and kept with the process (the module holds the type
// object; nothing here frees it).
const TCellObjects& CellObjects() {
    static const TCellObjects type(
        "pixmoor._pixmoor.Cell",
        "One cell: its record values and, when first asked for, its pixels.", kCellAttributes);
    return type;
}

// The cell's methods, called far less often than its attributes are read: pybind11 functions.
void AddCellMethods(py::handle type) {
    const auto add = [&](const char* name, auto&& method, const auto&... extra) {
        type.attr(name) = py::cpp_function(std::forward<decltype(method)>(method), py::name(name),
                                           py::is_method(type), extra...);
    };
    add(
        "placed",
        [](py::handle self, std::pair<int, int> size, std::pair<int, int> corner) {
            const TCell& c = CellObjects().Of(self);
            return c.Owner->Placed(c, size, corner);
        },
        py::arg("canvas_size"), py::arg("corner"),
        "The cell's pixels on a canvas of ``canvas_size`` (width, height) with its top-left "
        "corner at ``corner`` (left, top), the rest of the canvas its transparent colour, as "
        "bytes of palette indexes. The canvas is refused above the cell limit before it is "
        "made.");
    add(
        "_replace",
        [](py::handle self, int width, int height, bool indexed, const py::bytes& data,
           const py::bytes& palette, bool nearest, std::optional<std::pair<int, int>> shifts) {
            const TCell& c = CellObjects().Of(self);
            return c.Owner->Replace(
                c, GivenImage(width, height, indexed, data, palette, nearest, shifts));
        },
        py::arg("width"), py::arg("height"), py::arg("indexed"), py::arg("data"),
        py::arg("palette"), py::arg("nearest"), py::arg("shifts"));
    add("_require_image_size", [](py::handle self, std::uint64_t width, std::uint64_t height) {
        CellObjects().Of(self).Owner->RequireImageSize(width, height);
    });
    add("_pixels_to_change", [](py::handle self) {
        const TCell& c = CellObjects().Of(self);
        return c.Owner->PixelsToChange(c);
    });
}

} // namespace

PYBIND11_MODULE(_pixmoor, m) {
    m.doc() = "The resource core behind the pixmoor package.";
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const rtl::EFileError& error) {
            RaiseInPython(error);
        }
    });
    m.attr("__version__") = PIXMOOR_VERSION;
    m.attr("DEFAULT_MAX_PIXELS") = py::int_(res::kDefaultMaxCellPixels);
    m.attr("DEFAULT_MAX_FILE_SIZE") = py::int_(res::kDefaultMaxFileBytes);
    m.def("kind_from_file_name", &KindOfFileName, py::arg("name"),
          "\"view\" for a .v56 name, \"picture\" for .p56 (any case), else None.");
    m.def("open_file", &OpenFile, py::arg("path"), py::arg("kind"), py::arg("standalone"),
          py::arg("palettes"), py::arg("max_pixels"), py::arg("max_file_size"));
    m.def("open_bytes", &OpenBytes, py::arg("data"), py::arg("kind"), py::arg("standalone"),
          py::arg("palettes"), py::arg("max_pixels"), py::arg("max_file_size"));
    m.def("open_stream", &OpenStream, py::arg("stream"), py::arg("name"), py::arg("kind"),
          py::arg("standalone"), py::arg("palettes"), py::arg("max_pixels"),
          py::arg("max_file_size"));
    m.def("open_unseekable", &OpenUnseekable, py::arg("stream"), py::arg("kind"),
          py::arg("standalone"), py::arg("palettes"), py::arg("max_pixels"),
          py::arg("max_file_size"));
    m.def("import_into", &ImportInto, py::arg("into"), py::arg("inputs"), py::arg("kind"),
          py::arg("standalone"), py::arg("nearest"), py::arg("palettes"), py::arg("palette_block"),
          py::arg("max_pixels"), py::arg("max_file_size"));
    m.def("import_new", &ImportNew, py::arg("sheet"), py::arg("kind"), py::arg("nearest"),
          py::arg("palettes"), py::arg("palette_block"), py::arg("max_pixels"),
          py::arg("max_file_size"));
    m.def("write_atomically", &WriteAtomically, py::arg("name"), py::arg("data"),
          py::arg("overwrite"),
          "Writes data to a hidden file beside name, then renames it to name in one step.");
    m.def("place_cells", &PlaceCells, py::arg("cells"),
          "The exporter's animation canvas for cells given as (width, height, x shift, y shift): "
          "(width, height, [(left, top), ...]).");
    m.attr("Cell") = CellObjects().Handle();
    AddCellMethods(CellObjects().Handle());
    py::class_<TOpenedResource, std::shared_ptr<TOpenedResource>>(m, "OpenedResource")
        .def("contents", &TOpenedResource::Contents)
        .def_property_readonly("max_size", &TOpenedResource::MaxSize)
        .def("plainly_ours", &TOpenedResource::PlainlyOurs)
        .def("palette_rgb", &TOpenedResource::PaletteRgb)
        .def("cell_counts", &TOpenedResource::CellCounts)
        .def("cell", &TOpenedResource::CellAt, py::arg("loop"), py::arg("cell"))
        .def("require_image_size", &TOpenedResource::RequireImageSize, py::arg("width"),
             py::arg("height"))
        .def(
            "append_cell",
            [](TOpenedResource& r, int loop, int width, int height, bool indexed,
               const py::bytes& data, const py::bytes& palette, bool nearest,
               std::optional<std::pair<int, int>> shifts) {
                return r.Append(loop,
                                GivenImage(width, height, indexed, data, palette, nearest, shifts));
            },
            py::arg("loop"), py::arg("width"), py::arg("height"), py::arg("indexed"),
            py::arg("data"), py::arg("palette"), py::arg("nearest"), py::arg("shifts"))
        .def("remove_cell", &TOpenedResource::Remove, py::arg("loop"), py::arg("cell"))
        .def("to_bytes", &TOpenedResource::ToBytes)
        .def_property_readonly("file_name", &TOpenedResource::Name)
        .def("require_cells", &TOpenedResource::RequireCells)
        .def("decode", &TOpenedResource::Decode, py::arg("loop"), py::arg("cell"))
        .def("export_cell", &TOpenedResource::ExportCell)
        .def("export_gif", &TOpenedResource::ExportGif)
        .def("export_sheet", &TOpenedResource::ExportSheet)
        .def("export_palette", &TOpenedResource::ExportPalette)
        .def("export_thumbnail", &TOpenedResource::ExportThumbnail)
        .def("decode_placed", &TOpenedResource::DecodePlaced, py::arg("loop"), py::arg("cell"),
             py::arg("width"), py::arg("height"), py::arg("left"), py::arg("top"));
}
