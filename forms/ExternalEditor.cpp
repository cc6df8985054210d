#include "forms/ExternalEditor.h"

#include "forms/Texts.h"
#include "rtl/IoError.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <sys/stat.h>
#include <utility>

namespace forms {

namespace {

// What is cheaply known of a file: whether it is there, which file it is, its size and when it
// was last written. Two saves give two different signatures even at the same size.
struct TSignature {
    bool Exists = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    std::int64_t ModifiedSeconds = 0;
    std::int64_t ModifiedNanoseconds = 0;

    bool operator==(const TSignature&) const = default;
};

TSignature SignatureOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

bool DesktopOpener(const std::string& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(path.c_str())));
}

// The name must stay inside its edit's folder.
void RequireBareName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        throw std::invalid_argument(kNotABareName);
}

// The folder for temporary files: TMPDIR's, as every program takes it, or /tmp.
std::string TemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

// Makes a folder that only its owner can enter; path ends in XXXXXX, which mkdtemp replaces.
std::string MakePrivateFolder(std::string pattern) {
    if (!::mkdtemp(pattern.data())) rtl::RaiseLastOSError();
    return pattern;
}

// One file handed to the desktop's application: where it is, whom to tell of its saves, and what
// was last seen of it.
struct TEdit {
    std::string Name;
    std::string Path;
    QString QtPath;
    QString QtFolder;
    TExternalEditor::TSaved Saved;
    // The file at the last change seen; it is reported once it is still so a settle time later.
    TSignature Seen;
    // The file last reported (at first: as Edit wrote it), which is not reported again.
    TSignature Reported;
    // The file that the watch on QtPath follows: a save by renaming puts another file there.
    TSignature Watched;
    // The one settle check that still counts; earlier ones find another number here.
    std::uint64_t Check = 0;
};

} // namespace

struct TExternalEditor::TState {
    explicit TState(TApplication& app) : App(app) {}
    ~TState();
    TState(const TState&) = delete;
    TState& operator=(const TState&) = delete;

    std::string NewEditFolder();
    std::uint64_t Add(const std::string& name, const std::string& folder, const std::string& path,
                      TSaved saved);
    void Remove(std::uint64_t id);
    void RemoveOthersNamed(const std::string& name, std::uint64_t keep);
    void Unwatch(const TEdit& edit);
    void FileEvent(const QString& path);
    void FolderEvent(const QString& folder);
    void Changed(std::uint64_t id, TEdit& edit);
    void Schedule(std::uint64_t id, std::uint64_t check);
    void Settle(std::uint64_t id, std::uint64_t check);

    TApplication& App;
    TOpener Opener = DesktopOpener;
    int SettleMilliseconds = 300;
    // The private folder, made on the first Edit; each edit has a folder of its own in it, so
    // that an application still open on an earlier edit of the same name saves where no one
    // listens.
    std::string Folder;
    std::uint64_t EditsMade = 0;
    std::uint64_t ChecksMade = 0;
    std::map<std::uint64_t, TEdit> Edits;
    // The receiver of the watcher's signals and of the settle timers, on the window's thread;
    // timers still pending die with it.
    std::unique_ptr<QObject> Receiver = std::make_unique<QObject>();
    std::unique_ptr<QFileSystemWatcher> Watcher = std::make_unique<QFileSystemWatcher>();
};

TExternalEditor::TState::~TState() {
    Watcher.reset();
    Receiver.reset();
    if (Folder.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(Folder, ignored);
}

std::string TExternalEditor::TState::NewEditFolder() {
    if (Folder.empty()) {
        const std::string temp = TemporaryFolder();
        Folder =
            rtl::ForFile(temp, [&] { return MakePrivateFolder(temp + "/pixmoor-edit-XXXXXX"); });
    }
    const std::string folder = Folder + "/" + std::to_string(++EditsMade);
    if (::mkdir(folder.c_str(), 0700) != 0) rtl::ForFile(folder, [] { rtl::RaiseLastOSError(); });
    return folder;
}

std::uint64_t TExternalEditor::TState::Add(const std::string& name, const std::string& folder,
                                           const std::string& path, TSaved saved) {
    TEdit edit;
    edit.Name = name;
    edit.Path = path;
    edit.QtPath = QFile::decodeName(path.c_str());
    edit.QtFolder = QFile::decodeName(folder.c_str());
    edit.Saved = std::move(saved);
    edit.Seen = edit.Reported = edit.Watched = SignatureOf(path);
    Watcher->addPath(edit.QtFolder);
    Watcher->addPath(edit.QtPath);
    const std::uint64_t id = EditsMade;
    Edits.insert_or_assign(id, std::move(edit));
    return id;
}

void TExternalEditor::TState::Unwatch(const TEdit& edit) {
    Watcher->removePaths({edit.QtPath, edit.QtFolder});
}

void TExternalEditor::TState::Remove(std::uint64_t id) {
    const auto it = Edits.find(id);
    if (it == Edits.end()) return;
    Unwatch(it->second);
    Edits.erase(it);
}

void TExternalEditor::TState::RemoveOthersNamed(const std::string& name, std::uint64_t keep) {
    for (auto it = Edits.begin(); it != Edits.end();) {
        if (it->first == keep || it->second.Name != name) {
            ++it;
            continue;
        }
        Unwatch(it->second);
        it = Edits.erase(it);
    }
}

void TExternalEditor::TState::FileEvent(const QString& path) {
    for (auto& [id, edit] : Edits)
        if (edit.QtPath == path) Changed(id, edit);
}

void TExternalEditor::TState::FolderEvent(const QString& folder) {
    for (auto& [id, edit] : Edits)
        if (edit.QtFolder == folder) Changed(id, edit);
}

// Something happened to the file or in its folder: the watch follows the file now at the path
// (a watch stays with the file it was put on, and one removed or renamed over has gone), and the
// settle time starts again.
void TExternalEditor::TState::Changed(std::uint64_t id, TEdit& edit) {
    edit.Seen = SignatureOf(edit.Path);
    const bool sameFile = edit.Watched.Exists && edit.Seen.Exists &&
                          edit.Watched.Device == edit.Seen.Device &&
                          edit.Watched.Inode == edit.Seen.Inode;
    if (edit.Seen.Exists && (!sameFile || !Watcher->files().contains(edit.QtPath))) {
        Watcher->removePath(edit.QtPath);
        Watcher->addPath(edit.QtPath);
        edit.Watched = edit.Seen;
    }
    edit.Check = ++ChecksMade;
    Schedule(id, edit.Check);
}

void TExternalEditor::TState::Schedule(std::uint64_t id, std::uint64_t check) {
    QTimer::singleShot(SettleMilliseconds, Receiver.get(),
                       [this, id, check] { App.Guard([&] { Settle(id, check); }); });
}

// The settle time after the last change has passed: a file that changed meanwhile waits again; a
// file that is there and is not the one last reported is reported. The report comes last, as
// what it runs may edit again, forget, or end this editor.
void TExternalEditor::TState::Settle(std::uint64_t id, std::uint64_t check) {
    const auto it = Edits.find(id);
    if (it == Edits.end() || it->second.Check != check) return;
    TEdit& edit = it->second;
    const TSignature now = SignatureOf(edit.Path);
    if (now != edit.Seen) {
        edit.Seen = now;
        edit.Check = ++ChecksMade;
        Schedule(id, edit.Check);
        return;
    }
    if (!now.Exists || now == edit.Reported) return;
    edit.Reported = now;
    const TSaved saved = edit.Saved;
    const std::string path = edit.Path;
    saved(path);
}

TExternalEditor::TExternalEditor(TApplication& app) : State(std::make_unique<TState>(app)) {
    TState* state = State.get();
    QObject::connect(
        state->Watcher.get(), &QFileSystemWatcher::fileChanged, state->Receiver.get(),
        [state](const QString& path) { state->App.Guard([&] { state->FileEvent(path); }); });
    QObject::connect(
        state->Watcher.get(), &QFileSystemWatcher::directoryChanged, state->Receiver.get(),
        [state](const QString& folder) { state->App.Guard([&] { state->FolderEvent(folder); }); });
}

TExternalEditor::~TExternalEditor() = default;

void TExternalEditor::Edit(const std::string& name, const TWriter& write, TSaved saved) {
    RequireBareName(name);
    const std::string folder = State->NewEditFolder();
    const std::string path = folder + "/" + name;
    write(path);
    const std::uint64_t id = State->Add(name, folder, path, std::move(saved));
    bool opened = false;
    try {
        opened = State->Opener(path);
    } catch (...) {
        State->Remove(id);
        throw;
    }
    if (!opened) {
        State->Remove(id);
        throw rtl::EFileError(path, kNoApplicationToOpen);
    }
    State->RemoveOthersNamed(name, id);
}

void TExternalEditor::Forget() {
    for (const auto& [id, edit] : State->Edits)
        State->Unwatch(edit);
    State->Edits.clear();
}

void TExternalEditor::ReplaceOpener(TOpener opener) {
    State->Opener = std::move(opener);
}

void TExternalEditor::SetSettleMilliseconds(int milliseconds) {
    State->SettleMilliseconds = milliseconds;
}

} // namespace forms
