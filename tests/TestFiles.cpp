/*
 * Helpers that give tests real files, pipes, sockets and shell runs to work on, plus generated
 * cells and palettes. Failures to set up a folder, pipe, socket or command are thrown as
 * std::runtime_error. The FIFO watchdog shares a mutex-guarded flag between its thread and its
 * destructor, which ends the wait early and joins.
 */
#include "TestFiles.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

TTempDir::TTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pixmoor-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    Dir = pattern;
}

TTempDir::~TTempDir() {
    // Taking an error_code keeps remove_all from reporting a failed removal by throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(Dir, ignored);
}

std::string TTempDir::Write(const std::string& name, const enc::TBytes& bytes) const {
    const std::string full = Join(name);
    enc::WriteFile(full, bytes);
    return full;
}

std::string MakeFifo(const std::string& name) {
    if (::mkfifo(name.c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed: " + name);
    return name;
}

std::string MakeSocket(const std::string& name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The >= leaves room for the terminating zero, which the copy below includes.
    if (name.size() >= sizeof address.sun_path) throw std::runtime_error("socket name too long");
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound =
        fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) ::close(fd); // the socket file stays
    if (!bound) throw std::runtime_error("cannot make a socket: " + name);
    return name;
}

// Thread is the last member declared, so the lock, condition and flags it uses exist before it
// starts.
TFifoWatchdog::TFifoWatchdog(std::string fifo, std::chrono::seconds limit)
    : Thread([this, fifo = std::move(fifo), limit] {
          std::unique_lock lock(Lock);
          if (Done.wait_for(lock, limit, [this] { return Finished; })) return;
          // Set before the pipe is opened, so a reader released by that open already sees Fired()
          // as true.
          HasFired = true;
          // With O_NONBLOCK, opening a pipe that has no reader fails at once instead of hanging
          // this thread and the join in the destructor.
          const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
          if (fd >= 0) ::close(fd);
      }) {}

TFifoWatchdog::~TFifoWatchdog() {
    {
        const std::lock_guard lock(Lock);
        Finished = true;
    }
    Done.notify_all();
    Thread.join();
}

TRun Shell(const std::string& command) {
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) throw std::runtime_error("popen failed");
    std::string out;
    std::array<char, 4096> buf{};
    while (std::size_t n = std::fread(buf.data(), 1, buf.size(), pipe))
        out.append(buf.data(), n);
    const int status = ::pclose(pipe);
    // A shell ended by a signal has no exit code and gives -1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

enc::TBytes ReadAll(const std::string& name) {
    // A file that cannot be opened reads as empty, without an error.
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ReadAllText(const std::string& name) {
    const enc::TBytes bytes = ReadAll(name);
    return {bytes.begin(), bytes.end()};
}

enc::TCellSpec CountingCell(std::uint16_t width, std::uint16_t height, std::uint8_t compression,
                            bool rowTable) {
    enc::TCellSpec cell;
    cell.Width = width;
    cell.Height = height;
    cell.Compression = compression;
    cell.RowTable = rowTable;
    for (std::size_t i = 0; i < std::size_t{width} * height; ++i)
        cell.Pixels.push_back(static_cast<std::uint8_t>(i + 1));
    return cell;
}

std::vector<enc::TColour> DistinctColours() {
    std::vector<enc::TColour> colours;
    // 7 is odd, so 7i mod 256 takes 256 different values: i = 37 gives 259, stored as 3.
    for (int i = 0; i < 256; ++i)
        colours.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                           static_cast<std::uint8_t>(7 * i), 0});
    return colours;
}

} // namespace testing_support
