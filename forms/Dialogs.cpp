#include "forms/Dialogs.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <dirent.h>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>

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
    if (!FileName.empty()) {
        const QFileInfo last(QFile::decodeName(FileName.c_str()));
        dialog.setDirectory(last.absolutePath());
        dialog.selectFile(last.fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    const int chosenFilter = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
    if (chosenFilter >= 0) FilterIndex = chosenFilter + 1;
    return NativeFileName(QFileInfo(dialog.selectedFiles().first()).absoluteFilePath());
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
    const QStringList filters = QtNameFilters(Filter);
    dialog.setNameFilters(filters);
    const std::vector<TFilterEntry> entries = ParseFilter(Filter);
    if (!entries.empty() && entries.front().Pattern.starts_with("*."))
        dialog.setDefaultSuffix(QString::fromStdString(entries.front().Pattern.substr(2)));
    if (!FileName.empty()) dialog.selectFile(QString::fromStdString(FileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return QFileInfo(dialog.selectedFiles().first()).absoluteFilePath().toStdString();
}

} // namespace forms
