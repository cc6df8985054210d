#include "forms/Application.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <cctype>
#include <new>
#include <stdexcept>

namespace forms {

TApplication::TApplication(const std::string& exeName) : Title(TitleFromExeName(exeName)) {
    // The classic look the window was laid out for: group box captions on the frame line,
    // flat button-face colours. A style the user asks for through Qt's own setting wins.
    if (qApp && qEnvironmentVariableIsEmpty("QT_STYLE_OVERRIDE")) QApplication::setStyle("Windows");
}

std::string TApplication::TitleFromExeName(const std::string& exeName) {
    const auto slash = exeName.find_last_of('/');
    std::string name = exeName.substr(slash == std::string::npos ? 0 : slash + 1);
    name = name.substr(0, name.find('.'));
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        name[i] = static_cast<char>(i == 0 ? std::toupper(c) : std::tolower(c));
    }
    return name;
}

std::string TApplication::MessageText(const std::string& text) {
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') return text + ".";
    return text;
}

std::string TApplication::ErrorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return "Out of memory";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

void TApplication::HandleException(std::exception_ptr error) noexcept {
    try {
        TErrorBox box{Title, MessageText(ErrorText(error)), true, true, "", ""};
        try {
            std::rethrow_exception(error);
        } catch (const EFileContext& e) {
            box.FileName = e.FileName;
            box.Detail = e.Hint;
        } catch (...) {
            // Any other error names no file.
        }
        ShowError(box);
    } catch (...) {
        // Nothing more can be done for an error that cannot even be shown.
    }
}

void TApplication::ShowError(const TErrorBox& box) const {
    if (ShowErrorHook) {
        ShowErrorHook(box);
        return;
    }
    QMessageBox message(QMessageBox::Critical, QString::fromStdString(box.Title),
                        QString::fromStdString(box.Text), QMessageBox::Ok);
    message.setInformativeText(QString::fromStdString(box.FileName));
    message.setDetailedText(QString::fromStdString(box.Detail));
    message.exec();
}

} // namespace forms
