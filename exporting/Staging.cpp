#include "exporting/Staging.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

namespace exporting {

namespace {

// A name the signal handler removes: a handler can reach nothing but static storage, so the
// names live in this one table, each slot claimed and given back through its state alone.
struct TSlot {
    enum : int { kFree, kFilling, kInUse };
    std::atomic<int> State{kFree};
    std::array<char, PATH_MAX> Path{};
};
std::array<TSlot, 256> RemovedOnSignal;
std::once_flag HandlersInstalled;

// Removes the entries of the open folder dir: each pass reads what is left, until nothing but
// "." and ".." is. Uses system calls only, as a signal handler must.
void EmptyFolder(int dir) {
    for (int pass = 0; pass < 8; ++pass) {
        alignas(8) char buffer[4096];
        bool removed = false;
        ::lseek(dir, 0, SEEK_SET);
        for (long n; (n = ::syscall(SYS_getdents64, dir, buffer, sizeof buffer)) > 0;) {
            for (long at = 0; at < n;) {
                std::uint16_t length = 0; // d_reclen, after the 8-byte inode and 8-byte offset
                std::memcpy(&length, buffer + at + 16, sizeof length);
                const char* name = buffer + at + 19;
                const bool dots = name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2]));
                if (!dots && ::unlinkat(dir, name, 0) == 0) removed = true;
                at += length;
            }
        }
        if (!removed) return;
    }
}

void RemoveNow(const char* path) {
    if (::unlink(path) == 0 || errno != EISDIR) return;
    const int dir = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return;
    EmptyFolder(dir);
    ::close(dir);
    ::rmdir(path);
}

void OnEndingSignal(int signal) {
    const int saved = errno;
    for (TSlot& slot : RemovedOnSignal)
        if (slot.State.load() == TSlot::kInUse) RemoveNow(slot.Path.data());
    errno = saved;
    // Ended as the signal would have ended the process without this handler.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Takes SIGTERM and SIGINT where nobody else has: a program with handlers of its own keeps them.
void InstallHandlers() {
    for (const int signal : {SIGTERM, SIGINT}) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_handler = OnEndingSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(signal, &action, nullptr);
    }
}

std::uint32_t Fnv1a(const std::string& text, std::uint32_t hash = 2166136261u) {
    for (const char c : text)
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return hash;
}

// Eight hexadecimal digits that tell this machine's running processes from those of another
// machine or container sharing a folder: the boot and the process namespace.
std::string MachineTag() {
    std::string boot;
    std::getline(std::ifstream("/proc/sys/kernel/random/boot_id"), boot);
    std::error_code ec;
    const std::string space = std::filesystem::read_symlink("/proc/self/ns/pid", ec).string();
    char tag[9];
    std::snprintf(tag, sizeof tag, "%08x", static_cast<unsigned>(Fnv1a(space, Fnv1a(boot))));
    return tag;
}

const std::string& ThisMachine() {
    static const std::string tag = MachineTag();
    return tag;
}

// The process id in a hidden name of this machine (".pixmoor-TAG-PID-..."), or 0 for any other
// name.
pid_t ProcessOf(const std::string& name) {
    const std::string prefix = ".pixmoor-" + ThisMachine() + "-";
    if (!name.starts_with(prefix)) return 0;
    long pid = 0;
    std::size_t at = prefix.size();
    for (; at < name.size() && at < prefix.size() + 10 && name[at] >= '0' && name[at] <= '9'; ++at)
        pid = pid * 10 + (name[at] - '0');
    return at < name.size() && name[at] == '-' ? static_cast<pid_t>(pid) : 0;
}

} // namespace

std::string HiddenPrefix(pid_t pid) {
    return ".pixmoor-" + ThisMachine() + "-" + std::to_string(pid) + "-";
}

std::string HiddenPrefix() {
    return HiddenPrefix(::getpid());
}

void RemoveLeftovers(const std::string& folder) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec), end;
         !ec && it != end; it.increment(ec)) {
        const pid_t pid = ProcessOf(it->path().filename().string());
        if (pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
        std::error_code ignored;
        std::filesystem::remove_all(it->path(), ignored);
    }
}

TRemovedOnSignal::TRemovedOnSignal(const std::string& path) {
    std::call_once(HandlersInstalled, InstallHandlers);
    if (path.size() >= PATH_MAX) return;
    for (std::size_t i = 0; i < RemovedOnSignal.size(); ++i) {
        int free = TSlot::kFree;
        if (!RemovedOnSignal[i].State.compare_exchange_strong(free, TSlot::kFilling)) continue;
        std::memcpy(RemovedOnSignal[i].Path.data(), path.c_str(), path.size() + 1);
        RemovedOnSignal[i].State.store(TSlot::kInUse);
        Slot = static_cast<int>(i);
        return;
    }
}

TRemovedOnSignal::~TRemovedOnSignal() {
    if (Slot >= 0) RemovedOnSignal[static_cast<std::size_t>(Slot)].State.store(TSlot::kFree);
}

} // namespace exporting
