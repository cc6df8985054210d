#include "forms/Application.h"

#include "rtl/Printable.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScrollBar>
#include <QString>
#include <QTimer>
#include <QToolTip>
#include <cctype>
#include <new>
#include <stdexcept>

namespace forms {

TApplication::TApplication(const std::string& exeName) : Title(TitleFromExeName(exeName)) {
    // The classic look the window was laid out for: group box captions on the frame line,
    // flat button-face colours. A style the user asks for through Qt's own setting wins.
    if (qApp && qEnvironmentVariableIsEmpty("QT_STYLE_OVERRIDE")) QApplication::setStyle("Windows");
}

TApplication::~TApplication() {
    delete NoticeLabel.data();
}

std::string TApplication::TitleFromExeName(const std::string& exeName) {
    const auto slash = exeName.find_last_of('/');
    std::string name = exeName.substr(slash == std::string::npos ? 0 : slash + 1);
    name = name.substr(0, name.find('.'));
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (i > 0) name[i] = static_cast<char>(std::tolower(c));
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

namespace {

// A scroll bar whose arrow (or page area) is held repeats its step on a timer until the mouse
// button is released. The release goes to the error box instead, and the repeat would step on
// under the box, raising the same error again and again: every scroll bar is let go first (one
// that is not held ignores the release).
void ReleasePressedScrollBars() {
    if (!qApp) return;
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* bar = qobject_cast<QScrollBar*>(widget);
        if (!bar || !bar->isVisible()) continue;
        const QPointF centre = QRectF(bar->rect()).center();
        QMouseEvent release(QEvent::MouseButtonRelease, centre, bar->mapToGlobal(centre),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &release);
    }
}

} // namespace

namespace {

// The message of Notice: a click on it goes to the widget under it, the right button's with its
// context menu, and the message goes.
class TNoticeLabel : public QLabel {
  public:
    explicit TNoticeLabel(const QString& text)
        : QLabel(text, nullptr,
                 Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                     Qt::WindowDoesNotAcceptFocus) {
        setAttribute(Qt::WA_ShowWithoutActivating);
    }

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        const QPoint at = event->globalPosition().toPoint();
        hide();
        deleteLater();
        QWidget* under = QApplication::widgetAt(at);
        if (!under) return;
        const QPoint local = under->mapFromGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, local, at, event->button(), event->buttons(),
                          event->modifiers());
        QCoreApplication::sendEvent(under, &press);
        if (event->button() != Qt::RightButton) return;
        QContextMenuEvent menu(QContextMenuEvent::Mouse, local, at, event->modifiers());
        QCoreApplication::sendEvent(under, &menu);
    }
};

} // namespace

void TApplication::HandleException(std::exception_ptr error) noexcept {
    try {
        TErrorBox box{Title, MessageText(ErrorText(error)), "", ""};
        try {
            std::rethrow_exception(error);
        } catch (const EFileContext& e) {
            box.FileName = rtl::Printable(e.File);
            box.Detail = e.Hint;
        } catch (const rtl::EFileError& e) {
            box.FileName = rtl::Printable(e.File);
        } catch (...) {
            // Any other error names no file.
        }
        ReleasePressedScrollBars();
        ShowError(box);
    } catch (...) {
        // Nothing more can be done for an error that cannot even be shown.
    }
}

bool TApplication::Ask(const std::string& question) {
    if (AskHook) return AskHook(question);
    ReleasePressedScrollBars();
    QMessageBox box(QMessageBox::Question, QString::fromStdString(Title),
                    QString::fromStdString(question), QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

TSaveChoice TApplication::AskSave(const std::string& question) {
    if (AskSaveHook) return AskSaveHook(question);
    ReleasePressedScrollBars();
    QMessageBox box(QMessageBox::Warning, QString::fromStdString(Title),
                    QString::fromStdString(question),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Save:
        return TSaveChoice::scSave;
    case QMessageBox::Discard:
        return TSaveChoice::scDiscard;
    default:
        return TSaveChoice::scCancel;
    }
}

void TApplication::Notice(QWidget* near, const std::string& text) {
    if (NoticeHook) {
        NoticeHook(text);
        return;
    }
    constexpr int kShownMs = 6000;
    delete NoticeLabel.data();
    // A tooltip's look, but a window that takes no input: a click on it reaches what lies under
    // it (Qt's own tooltip would take the click and only close). Where the platform still gives
    // it the click, it passes the click on.
    NoticeLabel = new TNoticeLabel(QString::fromStdString(text));
    NoticeLabel->setForegroundRole(QPalette::ToolTipText);
    NoticeLabel->setBackgroundRole(QPalette::ToolTipBase);
    NoticeLabel->setPalette(QToolTip::palette());
    NoticeLabel->setFont(QToolTip::font());
    NoticeLabel->setAutoFillBackground(true);
    NoticeLabel->setFrameStyle(QFrame::Box | QFrame::Plain);
    NoticeLabel->setMargin(3);
    NoticeLabel->adjustSize();
    NoticeLabel->move(near ? near->mapToGlobal(QPoint(8, 8)) : QPoint());
    NoticeLabel->show();
    QTimer::singleShot(kShownMs, NoticeLabel.data(), &QObject::deleteLater);
}

void TApplication::ShowError(const TErrorBox& box) const {
    if (ShowErrorHook) {
        ShowErrorHook(box);
        return;
    }
    QMessageBox message(QMessageBox::Critical, QString::fromStdString(box.Title),
                        QString::fromStdString(box.Text), QMessageBox::Ok);
    // Under the message: the file's name, then the hint; one OK button, nothing folded away.
    std::string below = box.FileName;
    if (!box.Detail.empty()) below += (below.empty() ? "" : "\n\n") + box.Detail;
    message.setInformativeText(QString::fromStdString(below));
    message.exec();
}

} // namespace forms
