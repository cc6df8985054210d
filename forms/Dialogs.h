#pragma once

#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace forms {

// One entry of a dialog filter: "Palettes|*.pal" gives {"Palettes", "*.pal"}.
struct TFilterEntry {
    std::string Name;
    std::string Pattern;
};

// Splits "Name|pattern|Name|pattern" into its entries; a name without a pattern is dropped.
std::vector<TFilterEntry> ParseFilter(const std::string& filter);
// The same filter as Qt name filters: "Palettes (*.pal)", "All Files (*)".
QStringList QtNameFilters(const std::string& filter);

// The bytes of the file name that Qt shows as path, as the file system holds them. Qt shows a
// byte that is not UTF-8 as U+FFFD and cannot turn it back; such parts are found again among
// their folder's entries. Raises an error saying so where that is impossible (none or several
// entries look the same).
std::string NativeFileName(const QString& path);

// The open-file dialog. It remembers the last file name and the filter entry last chosen
// (FilterIndex, from 1) between runs, and does not insist that the chosen file exists.
class TOpenDialog {
  public:
    explicit TOpenDialog(QWidget* owner) : Owner(owner) {}

    std::string Filter;
    std::string FileName;
    int FilterIndex = 1;

    // Runs the dialog; true when a file was chosen, whose full name is then in FileName.
    bool Execute();

    // Replaces the dialog's run (tests): given the dialog, returns the chosen name or nothing,
    // and may set FilterIndex as a user's choice would.
    std::function<std::optional<std::string>(TOpenDialog&)> RunHook;

  private:
    std::optional<std::string> RunQtDialog();
    QWidget* Owner;
};

// The save-file dialog: starts in the folder of FileName with its name filled in, and adds the
// chosen filter's extension to a name typed without one. It does not ask about replacing a file:
// its user asks about every file it will write, which may be more than the one chosen.
class TSaveDialog {
  public:
    explicit TSaveDialog(QWidget* owner) : Owner(owner) {}

    std::string Title = "Save As";
    std::string Filter;
    std::string FileName;

    // Runs the dialog; true when a name was chosen, which is then in FileName.
    bool Execute();

    // Replaces the dialog's run (tests): given the dialog, returns the chosen name or nothing.
    std::function<std::optional<std::string>(TSaveDialog&)> RunHook;

  private:
    std::optional<std::string> RunQtDialog();
    QWidget* Owner;
};

} // namespace forms
