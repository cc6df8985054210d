#include "forms/Dialogs.h"

#include "rtl/Path.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Exists(const std::string& name) {
    struct stat st {};
    return ::lstat(name.c_str(), &st) == 0;
}

// The entry of folder whose name Qt shows as shown; "" when none or several are.
std::string EntryShownAs(const std::string& folder, const QString& shown) {
    struct Closer {
        void operator()(DIR* dir) const { ::closedir(dir); }
    };
    const std::unique_ptr<DIR, Closer> dir(::opendir(folder.empty() ? "/" : folder.c_str()));
    if (!dir) return "";
    std::string found;
    int matches = 0;
    while (const dirent* entry = ::readdir(dir.get()))
        if (QFile::decodeName(entry->d_name) == shown) {
            found = entry->d_name;
            ++matches;
        }
    return matches == 1 ? found : "";
}

// A folder as the dialog can be given it. Qt shows a name that is not UTF-8 with U+FFFD and
// cannot find such a folder again; a handle open on the folder gives it a name Qt can keep
// (/proc/self/fd/N), under which the dialog lists and returns the folder's files.
class TDialogFolder {
  public:
    explicit TDialogFolder(const std::string& folder) : Native(folder) {
        if (QFile::encodeName(QFile::decodeName(folder.c_str())).toStdString() == folder) {
            Shown = QFile::decodeName(folder.c_str());
            return;
        }
        Handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (Handle < 0) return;
        Alias = "/proc/self/fd/" + std::to_string(Handle);
        Shown = QString::fromStdString(Alias);
    }
    ~TDialogFolder() {
        if (Handle >= 0) ::close(Handle);
    }
    TDialogFolder(const TDialogFolder&) = delete;
    TDialogFolder& operator=(const TDialogFolder&) = delete;

    // What the dialog is given; empty when the folder cannot be reached.
    QString Shown;

    // A name the dialog returned, with the folder's own bytes in place of its handle's name.
    std::string Unaliased(const std::string& name) const {
        if (Alias.empty() || !name.starts_with(Alias + "/")) return name;
        const std::size_t slash = Native.ends_with('/') ? 1 : 0;
        return Native + name.substr(Alias.size() + slash);
    }

  private:
    std::string Native;
    std::string Alias;
    int Handle = -1;
};

} // namespace

namespace forms {

std::string NativeFileName(const QString& path) {
    std::string bytes = QFile::encodeName(path).toStdString();
    if (!path.contains(QChar::ReplacementCharacter) || Exists(bytes)) return bytes;
    // Qt has replaced bytes that are not UTF-8 and cannot give them back: find each such part
    // of the path again among its folder's entries.
    std::string native;
    const QStringList parts = path.split('/');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0) native += '/';
        if (!parts[i].contains(QChar::ReplacementCharacter)) {
            native += QFile::encodeName(parts[i]).toStdString();
            continue;
        }
        const std::string entry = EntryShownAs(native, parts[i]);
        if (entry.empty())
            throw std::runtime_error(
                "The file name is not valid UTF-8 and the dialog cannot give back its bytes");
        native += entry;
    }
    return native;
}

std::vector<TFilterEntry> ParseFilter(const std::string& filter) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= filter.size()) {
        const auto bar = filter.find('|', start);
        parts.push_back(
            filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    std::vector<TFilterEntry> entries;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2)
        entries.push_back({parts[i], parts[i + 1]});
    return entries;
}

QStringList QtNameFilters(const std::string& filter) {
    QStringList filters;
    for (const TFilterEntry& e : ParseFilter(filter)) {
        // "*.*" means every file; Qt writes that "*". Several patterns are split by ";".
        QStringList patterns = QString::fromStdString(e.Pattern).split(';', Qt::SkipEmptyParts);
        for (QString& p : patterns)
            if (p.trimmed() == "*.*") p = "*";
        filters << QString::fromStdString(e.Name) + " (" + patterns.join(' ') + ")";
    }
    return filters;
}

bool TOpenDialog::Execute() {
    const std::optional<std::string> chosen = RunHook ? RunHook(*this) : RunQtDialog();
    if (!chosen) return false;
    FileName = *chosen;
    return true;
}

std::optional<std::string> TOpenDialog::RunQtDialog() {
    QFileDialog dialog(Owner, "Open");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile); // a typed name need not exist
    const QStringList filters = QtNameFilters(Filter);
    dialog.setNameFilters(filters);
    if (FilterIndex >= 1 && FilterIndex <= filters.size())
        dialog.selectNameFilter(filters[FilterIndex - 1]);
    const std::string lastFolder = FileName.empty() ? "" : rtl::ExtractFilePath(FileName);
    const TDialogFolder folder(lastFolder);
    if (!FileName.empty()) {
        if (!folder.Shown.isEmpty()) dialog.setDirectory(folder.Shown);
        dialog.selectFile(QFile::decodeName(rtl::ExtractFileName(FileName).c_str()));
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    const int chosenFilter = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
    if (chosenFilter >= 0) FilterIndex = chosenFilter + 1;
    return folder.Unaliased(
        NativeFileName(QFileInfo(dialog.selectedFiles().first()).absoluteFilePath()));
}

bool TSaveDialog::Execute() {
    const std::optional<std::string> chosen = RunHook ? RunHook(*this) : RunQtDialog();
    if (!chosen) return false;
    FileName = *chosen;
    return true;
}

std::optional<std::string> TSaveDialog::RunQtDialog() {
    QFileDialog dialog(Owner, QString::fromStdString(Title));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    const QStringList filters = QtNameFilters(Filter);
    dialog.setNameFilters(filters);
    const std::vector<TFilterEntry> entries = ParseFilter(Filter);
    // The extension of the filter chosen is added to a name typed without one.
    auto suffixOf = [&entries](qsizetype index) {
        if (index < 0 || index >= static_cast<qsizetype>(entries.size())) return QString();
        const std::string& pattern = entries[static_cast<std::size_t>(index)].Pattern;
        return pattern.starts_with("*.") ? QString::fromStdString(pattern.substr(2)) : QString();
    };
    dialog.setDefaultSuffix(suffixOf(0));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& filter) {
        dialog.setDefaultSuffix(suffixOf(filters.indexOf(filter)));
    });
    const TDialogFolder folder(FileName.empty() ? "" : rtl::ExtractFilePath(FileName));
    if (!folder.Shown.isEmpty()) dialog.setDirectory(folder.Shown);
    if (!FileName.empty())
        dialog.selectFile(QFile::decodeName(rtl::ExtractFileName(FileName).c_str()));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return folder.Unaliased(
        NativeFileName(QFileInfo(dialog.selectedFiles().first()).absoluteFilePath()));
}

} // namespace forms
