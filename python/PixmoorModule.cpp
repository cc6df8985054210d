// _pixmoor: the resource core as Python sees it. Loading, the records and the decoding of each
// cell are the very routines the window and pixmoor-export call; this file only carries options
// in and bytes, numbers and errors out. The Python classes (pixmoor/__init__.py) are built on it.

#include "resources/CellChoice.h"
#include "resources/ErrorTexts.h"
#include "resources/ResourceKind.h"
#include "resources/ResourceState.h"
#include "rtl/IoError.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace py = pybind11;

namespace {

// An error of the file named (empty: bytes given by the caller), raised in Python as
// pixmoor.FileError (the run time's I/O errors) or pixmoor.DataError (everything the data
// itself is at fault for).
struct EPythonFailure {
    enum TKind { fkFile, fkData } Kind;
    std::string Text;
    std::string FileName;
    int IoCode = 0;
};

// Runs step, turning the core's errors into failures that name file.
template <typename F> auto ForFile(const std::string& file, F&& step) -> decltype(step()) {
    try {
        return step();
    } catch (const rtl::EInOutError& e) {
        throw EPythonFailure{EPythonFailure::fkFile, e.what(), file, e.ErrorCode};
    } catch (const res::EResourceError& e) {
        throw EPythonFailure{EPythonFailure::fkData, e.what(), file};
    }
}

// The errno value that an I/O error code of the run time stands for, where there is one.
std::optional<int> ErrnoOf(int ioCode) {
    switch (ioCode) {
    case rtl::ioFileNotFound:
        return ENOENT;
    case rtl::ioTooManyOpenFiles:
        return EMFILE;
    case rtl::ioAccessDenied:
        return EACCES;
    case rtl::ioDiskFull:
        return ENOSPC;
    default:
        return std::nullopt;
    }
}

void RaiseInPython(const EPythonFailure& failure) {
    const py::module_ errors = py::module_::import("pixmoor._errors");
    const py::object name =
        failure.FileName.empty() ? py::object(py::none()) : py::object(py::bytes(failure.FileName));
    py::object error;
    if (failure.Kind == EPythonFailure::fkFile) {
        const auto errnoValue = ErrnoOf(failure.IoCode);
        error = errors.attr("FileError")(
            errnoValue ? py::object(py::int_(*errnoValue)) : py::none(), failure.Text, name);
    } else {
        error = errors.attr("DataError")(failure.Text, name);
    }
    PyErr_SetObject(error.get_type().ptr(), error.ptr());
}

res::LoadedKind KindOf(const std::string& kind) {
    if (kind == res::KindName(res::lkView)) return res::lkView;
    if (kind == res::KindName(res::lkPicture)) return res::lkPicture;
    throw py::value_error("kind must be \"view\" or \"picture\", not \"" + kind + "\"");
}

// A palette file given by its name (bytes, as the system names files) or by its contents.
using TPaletteSource = std::variant<std::string, std::vector<std::uint8_t>>;

std::vector<TPaletteSource> PaletteSources(const py::list& palettes) {
    std::vector<TPaletteSource> sources;
    for (const py::handle item : palettes) {
        const auto source = item.cast<std::pair<bool, py::bytes>>(); // (is a name, bytes)
        std::string bytes(source.second);
        if (source.first)
            sources.emplace_back(std::move(bytes));
        else
            sources.emplace_back(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    }
    return sources;
}

// bytes cut to its first size bytes; shortening a fresh object moves no data.
py::bytes Shortened(py::bytes bytes, std::size_t size) {
    PyObject* object = bytes.release().ptr();
    if (_PyBytes_Resize(&object, static_cast<Py_ssize_t>(size)) != 0) throw py::error_already_set();
    return py::reinterpret_steal<py::bytes>(object);
}

// One cell record as Python reads it: width, height, x shift, y shift (signed), transparent
// colour, compression.
using TCellTuple = std::tuple<int, int, int, int, int, int>;
// One loop: base loop, mirrored (None for a picture's one loop) and its cells.
using TLoopTuple = std::tuple<std::optional<int>, std::optional<int>, std::vector<TCellTuple>>;

// A loaded view or picture with the palette in force. Decoding runs without the interpreter
// lock, so that other Python threads go on meanwhile; the resource's own lock keeps two of them
// from using its state at once.
class TOpenedResource {
  public:
    TOpenedResource(std::string fileName, std::uint64_t maxPixels) : FileName(std::move(fileName)) {
        State.MaxCellPixels = maxPixels;
    }

    void ApplyPalette(const TPaletteSource& palette) {
        if (const auto* name = std::get_if<std::string>(&palette))
            ForFile(*name, [&] { State.LoadPalFile(*name); });
        else
            ForFile("", [&] { State.LoadPalBytes(std::get<std::vector<std::uint8_t>>(palette)); });
    }

    void LoadFile(res::LoadedKind kind, bool standalone) {
        ForFile(FileName, [&] {
            State.LoadResourceFile(kind, FileName, standalone);
            State.ApplyEmbeddedPalette();
        });
    }

    void LoadBytes(std::span<const std::uint8_t> data, res::LoadedKind kind, bool standalone) {
        ForFile(FileName, [&] {
            if (kind == res::lkView)
                State.LoadViewBytes(data, standalone);
            else
                State.LoadPictureBytes(data, standalone);
            State.ApplyEmbeddedPalette();
        });
    }

    std::string Kind() const { return res::KindName(State.Kind); }

    std::pair<int, int> MaxSize() const {
        return ForFile(FileName, [&] {
            if (State.Kind == res::lkView) {
                const res::TViewHeader h = State.ReadViewHeader();
                return std::pair<int, int>{h.MaxWidth, h.MaxHeight};
            }
            const res::TPicHeader h = State.ReadPicHeader();
            return std::pair<int, int>{h.MaxWidth, h.MaxHeight};
        });
    }

    // The 256 colours in force as red, green, blue bytes.
    py::bytes PaletteRgb() const {
        std::string rgb;
        rgb.reserve(768);
        for (const res::TPalEntry& e : State.Palette)
            rgb.append(
                {static_cast<char>(e.Red), static_cast<char>(e.Green), static_cast<char>(e.Blue)});
        return py::bytes(rgb);
    }

    // Every loop record and cell record, chosen as pixmoor-export --info chooses them.
    std::vector<TLoopTuple> Loops() {
        const std::lock_guard lock(Mutex);
        return ForFile(FileName, [&] {
            std::vector<TLoopTuple> loops;
            const int count = res::CountLoops(State);
            for (int l = 0; l < count; ++l)
                loops.push_back(Loop(l));
            return loops;
        });
    }

    // Raises why a resource without any cell has nothing to show.
    void RequireCells() {
        const std::lock_guard lock(Mutex);
        ForFile(FileName, [&] {
            res::RequireSomethingToShow(State);
            for (int l = 0; l < res::CountLoops(State); ++l)
                if (res::CountCells(State, l) > 0) return;
            throw res::EResourceError(res::kLoopHasNoCells);
        });
    }

    // The pixels of one cell, width x height palette indexes, top row first.
    py::bytes Decode(int loop, int cell) {
        const res::TChosenCell chosen = ForFile(FileName, [&] {
            const std::lock_guard lock(Mutex);
            res::TChosenCell c = res::ChooseCell(State, loop, cell);
            // A cell without record, or above the cell limit, raises here, before the result is
            // allocated.
            if (!c.Record || c.Record->PixelCount() > State.MaxCellPixels)
                res::DecodeCell(State, c);
            return c;
        });
        // The cell is decoded straight into the bytes object, with room for the decoders'
        // slack that is cut off afterwards.
        const std::size_t size = chosen.Record->PixelCount();
        py::bytes out(nullptr, size + res::TCellImage::kCellSlack);
        const std::span block(reinterpret_cast<std::uint8_t*>(PyBytes_AS_STRING(out.ptr())),
                              size + res::TCellImage::kCellSlack);
        {
            const py::gil_scoped_release release;
            const std::lock_guard lock(Mutex);
            ForFile(FileName, [&] {
                res::TCellImage image(chosen.Record->Width, chosen.Record->Height,
                                      State.MaxCellPixels, block);
                res::DecodeCellInto(State, chosen, image);
            });
        }
        return Shortened(std::move(out), size);
    }

  private:
    TLoopTuple Loop(int loop) {
        std::vector<TCellTuple> cells;
        const int count = res::CountCells(State, loop);
        for (int c = 0; c < count; ++c) {
            const res::TCellRecord r = *res::ChooseCell(State, loop, c).Record;
            cells.emplace_back(r.Width, r.Height, r.XShift, r.YShift, r.Transparent, r.Compression);
        }
        if (State.Kind != res::lkView) return {std::nullopt, std::nullopt, std::move(cells)};
        const res::TViewLoop record = State.ReadViewLoop(loop);
        return {record.BaseLoop, record.Mirrored, std::move(cells)};
    }

    std::string FileName;
    res::TResourceState State;
    std::mutex Mutex;
};

// Opens a resource file: the palette files first, in order, then the resource with its own
// palette block, as pixmoor-export --palette does.
std::unique_ptr<TOpenedResource> OpenFile(const py::bytes& path, const std::string& kind,
                                          bool standalone, const py::list& palettes,
                                          std::uint64_t maxPixels) {
    const res::LoadedKind k = KindOf(kind);
    const std::vector<TPaletteSource> sources = PaletteSources(palettes);
    auto opened = std::make_unique<TOpenedResource>(std::string(path), maxPixels);
    const py::gil_scoped_release release;
    for (const TPaletteSource& source : sources)
        opened->ApplyPalette(source);
    opened->LoadFile(k, standalone);
    return opened;
}

// The same from the bytes of a resource file.
std::unique_ptr<TOpenedResource> OpenBytes(const py::buffer& data, const std::string& kind,
                                           bool standalone, const py::list& palettes,
                                           std::uint64_t maxPixels) {
    const res::LoadedKind k = KindOf(kind);
    const std::vector<TPaletteSource> sources = PaletteSources(palettes);
    const py::buffer_info info = data.request();
    if (info.ndim != 1 || info.itemsize != 1 || info.strides[0] != 1)
        throw py::type_error("data must be bytes or a contiguous buffer of bytes");
    const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(info.ptr),
                                              static_cast<std::size_t>(info.size));
    auto opened = std::make_unique<TOpenedResource>(std::string(), maxPixels);
    const py::gil_scoped_release release;
    for (const TPaletteSource& source : sources)
        opened->ApplyPalette(source);
    opened->LoadBytes(bytes, k, standalone);
    return opened;
}

std::optional<std::string> KindOfFileName(const py::bytes& name) {
    const auto kind = res::KindFromFileName(std::string(name));
    if (!kind) return std::nullopt;
    return res::KindName(*kind);
}

} // namespace

PYBIND11_MODULE(_pixmoor, m) {
    m.doc() = "The resource core behind the pixmoor package.";
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const EPythonFailure& failure) {
            RaiseInPython(failure);
        }
    });
    m.attr("DEFAULT_MAX_PIXELS") = py::int_(res::kDefaultMaxCellPixels);
    m.def("kind_from_file_name", &KindOfFileName, py::arg("name"),
          "\"view\" for a .v56 name, \"picture\" for .p56 (any case), else None.");
    m.def("open_file", &OpenFile, py::arg("path"), py::arg("kind"), py::arg("standalone"),
          py::arg("palettes"), py::arg("max_pixels"));
    m.def("open_bytes", &OpenBytes, py::arg("data"), py::arg("kind"), py::arg("standalone"),
          py::arg("palettes"), py::arg("max_pixels"));
    py::class_<TOpenedResource>(m, "OpenedResource")
        .def_property_readonly("kind", &TOpenedResource::Kind)
        .def_property_readonly("max_size", &TOpenedResource::MaxSize)
        .def("palette_rgb", &TOpenedResource::PaletteRgb)
        .def("loops", &TOpenedResource::Loops)
        .def("require_cells", &TOpenedResource::RequireCells)
        .def("decode", &TOpenedResource::Decode, py::arg("loop"), py::arg("cell"));
}
