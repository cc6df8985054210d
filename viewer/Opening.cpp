// Opening files by name, in order, as the load buttons would: from the command line and from
// files dropped on the window.

#include "viewer/Opening.h"

#include "resources/ResourceKind.h"
#include "rtl/Path.h"
#include "rtl/Printable.h"
#include "viewer/Unit1.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace viewer {

std::optional<TFileKind> FileKindFromName(const std::string& name) {
    if (const auto kind = res::KindFromFileName(name))
        return *kind == res::lkView ? TFileKind::fkView : TFileKind::fkPicture;
    std::string ext = rtl::ExtractFileExt(name);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".pal") return TFileKind::fkPalette;
    return std::nullopt;
}

// "N files could not be opened:" and a line for each, naming its file where the error does: the
// first kMaxListedFailures of them, then how many more.
std::string FailuresText(const std::vector<std::exception_ptr>& failures) {
    std::string text = std::to_string(failures.size()) + " files could not be opened:";
    const std::size_t listed = std::min(failures.size(), kMaxListedFailures);
    for (std::size_t i = 0; i < listed; ++i) {
        text += "\n";
        try {
            std::rethrow_exception(failures[i]);
        } catch (const forms::EFileContext& e) {
            text += e.FileName.empty() ? e.what() : rtl::Printable(e.FileName) + ": " + e.what();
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
        Application().HandleException(
            std::make_exception_ptr(forms::EFileContext(FailuresText(failures), "", "")));
}

// Full names, as the open dialog gives them: the walk of "Next >>>" and the dialog then start in
// the file's folder whatever the working folder becomes.
void TForm1::OpenFile(const std::string& given) {
    const std::string name = given.empty() ? given : std::filesystem::absolute(given).string();
    const std::optional<TFileKind> kind = FileKindFromName(name);
    if (!kind) throw EOpenError(UnknownKindText(name));
    switch (*kind) {
    case TFileKind::fkPalette:
        State.LoadPalFile(name);
        ShowCellInNewColours();
        PaintBox1Paint(nullptr);
        return;
    case TFileKind::fkView:
        OpenDialog1.FileName = name;
        OpenAndBrowse(name, &TForm1::OpenView);
        break;
    case TFileKind::fkPicture:
        OpenDialog1.FileName = name;
        OpenAndBrowse(name, &TForm1::OpenPicture);
        break;
    }
    PaintBox1Paint(nullptr);
}

} // namespace viewer
