// _pixmoor: the resource core as Python sees it. Loading, the records and the decoding of each
// cell are the very routines the window and pixmoor-export call; this file only carries options
// in and bytes, numbers and errors out. The Python classes (pixmoor/__init__.py) are built on it.

#include "resources/ResourceState.h"
#include "rtl/IoError.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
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

std::optional<res::LoadedKind> KindFromFileName(const std::string& name) {
    const auto dot = name.find_last_of("./");
    if (dot == std::string::npos || name[dot] != '.') return std::nullopt;
    std::string ext = name.substr(dot);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".v56") return res::lkView;
    if (ext == ".p56") return res::lkPicture;
    return std::nullopt;
}

res::LoadedKind KindOf(const std::string& kind) {
    if (kind == "view") return res::lkView;
    if (kind == "picture") return res::lkPicture;
    throw py::value_error("kind must be \"view\" or \"picture\", not \"" + kind + "\"");
}

// One cell record as Python reads it: width, height, x shift, y shift (signed), transparent
// colour, compression.
using TCellTuple = std::tuple<int, int, int, int, int, int>;
// One loop: base loop, mirrored (None for a picture's one loop) and its cells.
using TLoopTuple = std::tuple<std::optional<int>, std::optional<int>, std::vector<TCellTuple>>;

template <typename TRecord> TCellTuple CellTuple(const TRecord& c) {
    return {c.Width,
            c.Height,
            static_cast<std::int16_t>(c.XShift),
            static_cast<std::int16_t>(c.YShift),
            c.Transparent,
            c.Compression};
}

// A loaded view or picture with the palette in force. Decoding runs without the interpreter
// lock, so that other Python threads go on meanwhile; the lock of the resource keeps two of them
// from using its state at once.
class TOpenedResource {
  public:
    TOpenedResource(std::string fileName, std::uint64_t maxPixels) : FileName(std::move(fileName)) {
        State.MaxCellPixels = maxPixels;
    }

    void ApplyPaletteFile(const std::string& name) {
        ForFile(name, [&] { State.LoadPalFile(name); });
    }

    void LoadFile(res::LoadedKind kind, bool standalone) {
        ForFile(FileName, [&] { LoadFrom(FileName, kind, standalone); });
    }

    void LoadBytes(std::span<const std::uint8_t> data, res::LoadedKind kind, bool standalone) {
        ForFile(FileName, [&] {
            const int fd = ::memfd_create("pixmoor", MFD_CLOEXEC);
            if (fd < 0) rtl::RaiseLastOSError();
            const std::string name = "/proc/self/fd/" + std::to_string(fd);
            const bool written =
                ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
            try {
                if (!written) rtl::RaiseLastOSError();
                LoadFrom(name, kind, standalone);
            } catch (...) {
                ::close(fd);
                throw;
            }
            ::close(fd);
        });
    }

    std::string Kind() const { return State.Kind == res::lkView ? "view" : "picture"; }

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

    // Every loop record and cell record, read as pixmoor-export --info reads them.
    std::vector<TLoopTuple> Loops() {
        const std::lock_guard lock(Mutex);
        return ForFile(FileName, [&] {
            return State.Kind == res::lkView ? ViewLoops() : std::vector{PictureLoop()};
        });
    }

    // The pixels of one cell, width x height palette indexes, top row first.
    py::bytes Decode(int loop, int cell) {
        const auto record = ForFile(FileName, [&] {
            const std::lock_guard lock(Mutex);
            return Record(loop, cell);
        });
        const std::size_t size = static_cast<std::size_t>(record.first) * record.second;
        if (size > State.MaxCellPixels) // refused before the result is allocated
            ForFile(FileName, [&] { State.NewCellImage(record.first, record.second); });
        py::bytes out(nullptr, size);
        char* target = PyBytes_AS_STRING(out.ptr());
        {
            const py::gil_scoped_release release;
            const std::lock_guard lock(Mutex);
            ForFile(FileName, [&] { DecodeInto(loop, cell, target); });
        }
        return out;
    }

  private:
    void LoadFrom(const std::string& name, res::LoadedKind kind, bool standalone) {
        if (kind == res::lkView)
            State.LoadViewFile(name, standalone);
        else
            State.LoadPictureFile(name, standalone);
        State.ApplyEmbeddedPalette();
    }

    std::vector<TLoopTuple> ViewLoops() {
        const res::TViewHeader header = State.ReadViewHeader();
        std::vector<TLoopTuple> loops;
        for (int l = 0; l < header.Loops; ++l) {
            const res::TViewLoop loop = State.ReadViewLoop(l);
            std::vector<TCellTuple> cells;
            for (int c = 0; c < loop.Cells; ++c)
                cells.push_back(CellTuple(*State.SelectViewCell(l, c)));
            loops.emplace_back(loop.BaseLoop, loop.Mirrored, std::move(cells));
        }
        return loops;
    }

    TLoopTuple PictureLoop() const {
        const res::TPicHeader header = State.ReadPicHeader();
        std::vector<TCellTuple> cells;
        for (int c = 0; c < header.Cells; ++c)
            cells.push_back(CellTuple(*State.SelectPictureCell(c)));
        return {std::nullopt, std::nullopt, std::move(cells)};
    }

    // Width and height of a cell that Loops() listed.
    std::pair<int, int> Record(int loop, int cell) {
        if (State.Kind == res::lkView) {
            const auto r = State.SelectViewCell(loop, cell);
            return {r->Width, r->Height};
        }
        const auto r = State.SelectPictureCell(cell);
        return {r->Width, r->Height};
    }

    void DecodeInto(int loop, int cell, char* target) {
        if (State.Kind == res::lkView) {
            const auto record = State.SelectViewCell(loop, cell);
            res::TCellImage image = State.NewCellImage(record->Width, record->Height);
            State.DecodeViewCell(*record, image);
            std::memcpy(target, image.Pixels.get(), image.PixelCount());
            return;
        }
        const auto record = State.SelectPictureCell(cell);
        res::TCellImage image = State.NewCellImage(record->Width, record->Height);
        State.CopyPictureCell(*record, image);
        std::memcpy(target, image.Pixels.get(), image.PixelCount());
    }

    std::string FileName;
    res::TResourceState State;
    std::mutex Mutex;
};

// Opens a resource file: the palette files first, in order, then the resource with its own
// palette block, as pixmoor-export --palette does.
std::unique_ptr<TOpenedResource> OpenFile(const py::bytes& path, const std::string& kind,
                                          bool standalone, const std::vector<py::bytes>& palettes,
                                          std::uint64_t maxPixels) {
    const res::LoadedKind k = KindOf(kind);
    const std::vector<std::string> paletteNames(palettes.begin(), palettes.end());
    auto opened = std::make_unique<TOpenedResource>(std::string(path), maxPixels);
    const py::gil_scoped_release release;
    for (const std::string& name : paletteNames)
        opened->ApplyPaletteFile(name);
    opened->LoadFile(k, standalone);
    return opened;
}

// The same from bytes: the resource's own, and palette files given by name.
std::unique_ptr<TOpenedResource> OpenBytes(const py::buffer& data, const std::string& kind,
                                           bool standalone, const std::vector<py::bytes>& palettes,
                                           std::uint64_t maxPixels) {
    const res::LoadedKind k = KindOf(kind);
    const std::vector<std::string> paletteNames(palettes.begin(), palettes.end());
    const py::buffer_info info = data.request();
    if (info.ndim != 1 || info.itemsize != 1 || info.strides[0] != 1)
        throw py::type_error("data must be bytes or a contiguous buffer of bytes");
    const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(info.ptr),
                                              static_cast<std::size_t>(info.size));
    auto opened = std::make_unique<TOpenedResource>(std::string(), maxPixels);
    const py::gil_scoped_release release;
    for (const std::string& name : paletteNames)
        opened->ApplyPaletteFile(name);
    opened->LoadBytes(bytes, k, standalone);
    return opened;
}

std::optional<std::string> KindOfFileName(const py::bytes& name) {
    const auto kind = KindFromFileName(std::string(name));
    if (!kind) return std::nullopt;
    return *kind == res::lkView ? "view" : "picture";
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
        .def("decode", &TOpenedResource::Decode, py::arg("loop"), py::arg("cell"));
}
