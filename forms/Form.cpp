#include "forms/Form.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <optional>

namespace forms {

namespace {

// The usual frame of a desktop window: a border of 8 pixels and a title bar of 30.
constexpr int kFrameWidth = 16;
constexpr int kFrameHeight = 38;

// The local file names a drag carries, in order; none when it carries anything else as well
// (a web address, text), so that a drag is taken whole or not at all.
std::optional<std::vector<std::string>> LocalFiles(const QMimeData* data) {
    if (!data || !data->hasUrls()) return std::nullopt;
    std::vector<std::string> names;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) return std::nullopt;
        names.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
    }
    if (names.empty()) return std::nullopt;
    return names;
}

} // namespace

// The window's widget: it hands the form the files dropped on it.
class TForm::TWindow : public QWidget {
  public:
    explicit TWindow(TForm& form) : Form(form) { setAcceptDrops(true); }

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override { Consider(event); }
    void dragMoveEvent(QDragMoveEvent* event) override { Consider(event); }

    // The files open once the drop has ended: an error box shown inside the drop would keep the
    // program the files came from waiting for the drop's answer.
    void dropEvent(QDropEvent* event) override {
        event->ignore();
        Form.Application().Guard([this, event] {
            auto names = Form.OnDropFiles ? LocalFiles(event->mimeData()) : std::nullopt;
            if (!names) return;
            QMetaObject::invokeMethod(
                this,
                [this, files = std::move(*names)] {
                    Form.Application().Guard([this, &files] {
                        if (Form.OnDropFiles) Form.OnDropFiles(files);
                    });
                },
                Qt::QueuedConnection);
            event->acceptProposedAction();
        });
    }

    void closeEvent(QCloseEvent* event) override {
        bool close = false;
        Form.Application().Guard(
            [this, &close] { close = !Form.OnCloseQuery || Form.OnCloseQuery(); });
        if (close)
            event->accept();
        else
            event->ignore();
    }

  private:
    // Whether the drag is one the form takes; decided inside Guard like every event of ours.
    void Consider(QDropEvent* event) {
        event->ignore();
        Form.Application().Guard([this, event] {
            if (Form.OnDropFiles && LocalFiles(event->mimeData())) event->acceptProposedAction();
        });
    }

    TForm& Form;
};

TForm::TForm(TApplication& app) : App(app), W(std::make_unique<TWindow>(*this)) {
    W->setWindowTitle(QString::fromStdString(app.Title));
}

TForm::~TForm() {
    while (!Controls.empty())
        Controls.pop_back();
}

void TForm::SetCaption(const std::string& caption) {
    W->setWindowTitle(QString::fromStdString(caption));
}

std::string TForm::Caption() const {
    return W->windowTitle().toStdString();
}

void TForm::SetOuterBounds(int left, int top, int width, int height) {
    W->move(left, top);
    W->resize(width - kFrameWidth, height - kFrameHeight);
}

void TForm::Show() {
    W->show();
}

TControl* TForm::FindControl(const std::string& name) const {
    for (const auto& c : Controls)
        if (c->Name == name) return c.get();
    return nullptr;
}

} // namespace forms
