// Opening files by name, in order, as the load buttons would: from the command line and from
// files dropped on the window.

#include "viewer/Opening.h"

#include "resources/ResourceKind.h"
#include "rtl/Printable.h"
#include "viewer/Unit1.h"

#include <algorithm>
#include <filesystem>
#include <optional>

namespace viewer {

// "N files could not be opened:" and a line for each, naming its file where the error does: the
// first kMaxListedFailures of them, then how many more.
std::string FailuresText(const std::vector<std::exception_ptr>& failures) {
    std::string text = std::to_string(failures.size()) + " files could not be opened:";
    const std::size_t listed = std::min(failures.size(), kMaxListedFailures);
    for (std::size_t i = 0; i < listed; ++i) {
        text += "\n";
        try {
            std::rethrow_exception(failures[i]);
        } catch (const rtl::EFileError& e) {
            text += e.File.empty() ? e.what() : rtl::Printable(e.File) + ": " + e.what();
        } catch (...) {
            text += forms::TApplication::ErrorText(failures[i]);
        }
    }
    if (failures.size() > listed)
        text += "\nand " + std::to_string(failures.size() - listed) + " more";
    return text;
}

std::string UnknownKindText(const std::string& name) {
    return name + " is not named as a view (.v56), picture (.p56) or palette (.pal): open it with "
                  "\"Load View\" or \"Load Picture\".";
}

void TForm1::OpenCommandLine(const TCommandLine& line) {
    if (line.Standalone) chk_AsStandalone.SetChecked(true);
    OpenFiles(line.Files);
}

// Each file on its own: one that fails does not stop the next. Their errors are shown together at
// the end: one failure as its own error box, several as one box that lists them.
void TForm1::OpenFiles(const std::vector<std::string>& names) {
    const bool loadsResource = std::ranges::any_of(names, [](const std::string& name) {
        const std::optional<res::TFileKind> kind = res::FileKindFromName(name);
        return kind && *kind != res::TFileKind::fkPalette;
    });
    if (loadsResource && !ConfirmLosingChanges()) return;
    std::vector<std::exception_ptr> failures;
    for (const std::string& name : names) {
        try {
            OpenFile(name);
        } catch (...) {
            failures.push_back(std::current_exception());
        }
    }
    if (failures.size() == 1) Application().HandleException(failures.front());
    if (failures.size() > 1)
        Application().HandleException(std::make_exception_ptr(EOpenError(FailuresText(failures))));
}

// Full names, as the open dialog gives them: the walk of "Next >>>" and the dialog then start in
// the file's folder whatever the working folder becomes.
void TForm1::OpenFile(const std::string& given) {
    const std::string name = given.empty() ? given : std::filesystem::absolute(given).string();
    const std::optional<res::TFileKind> kind = res::FileKindFromName(name);
    if (!kind) throw EOpenError(UnknownKindText(name));
    switch (*kind) {
    case res::TFileKind::fkPalette:
        LoadPaletteFile(name);
        ShowCellInNewColours();
        PaintBox1Paint(nullptr);
        return;
    case res::TFileKind::fkView:
        OpenDialog1.FileName = name;
        OpenAndBrowse(name, &TForm1::OpenView);
        break;
    case res::TFileKind::fkPicture:
        OpenDialog1.FileName = name;
        OpenAndBrowse(name, &TForm1::OpenPicture);
        break;
    }
    PaintBox1Paint(nullptr);
}

} // namespace viewer
