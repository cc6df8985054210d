#pragma once

#include "rtl/FileError.h"

#include <QPointer>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

class QLabel;
class QWidget;

namespace forms {

// What the error display shows: the application's title, the text, under it the full name of the
// file concerned (if any) and a hint (if any); it always has a stop icon and one OK button. Kept
// as data so that tests can see exactly what a user would have seen.
struct TErrorBox {
    std::string Title;
    std::string Text;
    std::string FileName;
    std::string Detail;
};

// An error of a file (the box shows its name under the text) with a hint at what to do.
class EFileContext : public rtl::EFileError {
  public:
    EFileContext(const std::string& text, std::string fileName, std::string hint)
        : rtl::EFileError(std::move(fileName), text), Hint(std::move(hint)) {}
    std::string Hint;
};

// The answers to the question before unsaved changes would be lost.
enum class TSaveChoice { scSave, scDiscard, scCancel };

// The application object: its title, and the one place where an error that escapes an event
// handler becomes a message box. Every Qt signal or event that reaches our code runs through
// Guard, so no exception ever travels through a Qt frame.
class TApplication {
  public:
    // exeName: the program file's name as started (argv[0]). Sets the classic widget style on
    // the running Qt application.
    explicit TApplication(const std::string& exeName);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    std::string Title;

    // Replaces the message box, e.g. in tests. Unset: a real modal message box.
    std::function<void(const TErrorBox&)> ShowErrorHook;

    // Asks a yes-or-no question in a modal box (No is the default); true for Yes.
    bool Ask(const std::string& question);
    // Replaces the question box (tests): given the question, the answer.
    std::function<bool(const std::string&)> AskHook;

    // Asks whether to save changes that an action would lose, in a modal box with Save, Discard
    // and Cancel (the default, and what closing the box answers).
    TSaveChoice AskSave(const std::string& question);
    // Replaces the question box (tests): given the question, the answer.
    std::function<TSaveChoice(const std::string&)> AskSaveHook;

    // Says something that needs no answer in a short-lived message over near (shown as a tooltip,
    // going by itself after a few seconds): no control of the window moves for it, and the mouse
    // goes through it to what lies under it.
    void Notice(QWidget* near, const std::string& text);
    // Replaces the message (tests).
    std::function<void(const std::string&)> NoticeHook;

    // Runs an event handler; an error it raises is shown and the program goes on.
    template <typename F> void Guard(F&& handler) noexcept {
        try {
            handler();
        } catch (...) {
            HandleException(std::current_exception());
        }
    }

    void HandleException(std::exception_ptr error) noexcept;

    // The title the platform gives a program: its file name without folder, cut at the first
    // ".", the first letter as it is and the rest lower case ("pixmoor" gives "pixmoor",
    // "PIXMOOR" gives "Pixmoor").
    static std::string TitleFromExeName(const std::string& exeName);
    // The text an error shows: its own, or the platform's for running out of memory.
    static std::string ErrorText(std::exception_ptr error);
    // Appends a full stop when the text's last character sorts above ".".
    static std::string MessageText(const std::string& text);

  private:
    void ShowError(const TErrorBox& box) const;
    // The message Notice shows, until it goes.
    QPointer<QLabel> NoticeLabel;
};

} // namespace forms
