#pragma once

// Editing a file in the user's own application: the file is written into a private temporary
// folder, opened with the desktop's default application for its type, and each time that
// application saves it, the saved file is reported once it has stayed unchanged for a moment.

#include "forms/Application.h"

#include <functional>
#include <memory>
#include <string>

namespace forms {

class TExternalEditor {
  public:
    // Opens a file in the application the desktop chooses for it; false where none could be
    // started.
    using TOpener = std::function<bool(const std::string& path)>;
    // Writes the file to be edited at path.
    using TWriter = std::function<void(const std::string& path)>;
    // The file at path was saved; it runs on the window's thread, through the application's
    // Guard, so that what it raises is shown as any error is.
    using TSaved = std::function<void(const std::string& path)>;

    explicit TExternalEditor(TApplication& app);
    // Removes the private folder with everything in it; no report comes after this.
    ~TExternalEditor();
    TExternalEditor(const TExternalEditor&) = delete;
    TExternalEditor& operator=(const TExternalEditor&) = delete;

    // Writes name (a bare file name) into the private folder through write, opens it with the
    // opener and reports each later save of it to saved. Editing the same name again replaces
    // the earlier edit of that name: its later saves are not reported. Raises the forms layer's
    // error where the folder or the file cannot be made, or no application could be started.
    void Edit(const std::string& name, const TWriter& write, TSaved saved);
    // Stops reporting saves of every file edited so far; the files stay until destruction.
    void Forget();

    // Puts opener (a test's) in place of the desktop's opener.
    void ReplaceOpener(TOpener opener);
    // How long a saved file must stay unchanged before it is reported, in milliseconds.
    void SetSettleMilliseconds(int milliseconds);

  private:
    struct TState;
    std::unique_ptr<TState> State;
};

} // namespace forms
