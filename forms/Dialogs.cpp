#include "forms/Dialogs.h"

#include <QFileDialog>
#include <QFileInfo>

namespace forms {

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
        const QFileInfo last(QString::fromStdString(FileName));
        dialog.setDirectory(last.absolutePath());
        dialog.selectFile(last.fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    const int chosenFilter = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
    if (chosenFilter >= 0) FilterIndex = chosenFilter + 1;
    return QFileInfo(dialog.selectedFiles().first()).absoluteFilePath().toStdString();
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
