#pragma once

#include "importing/Encoder.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

namespace testing_support {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TTempDir {
  public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    const std::string& Path() const { return Dir; }
    // Writes bytes to name inside the folder and returns the full name.
    std::string Write(const std::string& name, const enc::TBytes& bytes) const;
    std::string Join(const std::string& name) const { return Dir + "/" + name; }

  private:
    std::string Dir;
};

// What a command printed (stdout and stderr together) and its exit status.
struct TRun {
    int Status;
    std::string Out;
};

// Makes a named pipe (FIFO) or a listening-free Unix socket at name; returns name.
std::string MakeFifo(const std::string& name);
std::string MakeSocket(const std::string& name);

// Guards a step that must not block on a named pipe: if the guard is still alive after limit,
// it opens the pipe for writing and closes it again, which lets a reader blocked in open() or
// read() go on (it sees the end of the data). Fired() then says that the step had blocked.
class TFifoWatchdog {
  public:
    TFifoWatchdog(std::string fifo, std::chrono::seconds limit);
    ~TFifoWatchdog();
    TFifoWatchdog(const TFifoWatchdog&) = delete;
    TFifoWatchdog& operator=(const TFifoWatchdog&) = delete;

    bool Fired() const { return HasFired; }

  private:
    std::atomic<bool> HasFired{false};
    std::mutex Lock;
    std::condition_variable Done;
    bool Finished = false;
    std::thread Thread;
};

// Runs a shell command.
TRun Shell(const std::string& command);

// The text of the error an action raises, or "" when it raises none.
template <typename F> std::string ErrorOf(F&& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// Reads a whole file.
enc::TBytes ReadAll(const std::string& name);
std::string ReadAllText(const std::string& name);

// A cell of the given size whose pixels are 1, 2, 3, ... row by row (wrapping at 256).
enc::TCellSpec CountingCell(std::uint16_t width, std::uint16_t height, std::uint8_t compression = 0,
                            bool rowTable = false);

// A palette of 256 different colours: entry i is (i, 255 - i, 7i mod 256), so every index
// shows its own colour and no two entries share a channel value.
std::vector<enc::TColour> DistinctColours();

} // namespace testing_support
