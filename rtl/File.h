#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace rtl {

// Whether name is now a regular file (after following links); asks without opening it.
bool IsRegularFile(const std::string& name);

// A file opened for reading in single-byte records. Every call is checked: an operating-system
// error raises EInOutError. The file is closed when the object goes away, on every path.
class TFile {
  public:
    // Opens an existing file for reading only; other programs may read and write it meanwhile.
    // Never blocks: anything but a regular file (a folder, named pipe, socket or device) is
    // refused with an error that says what it is, before anything is read.
    explicit TFile(const std::string& name);
    ~TFile();
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;

    // Moves to an absolute position; a position past the end is allowed (reads then deliver 0).
    void Seek(std::int64_t position);
    // Reads up to count bytes and returns how many arrived; fewer than asked is not an error.
    std::size_t BlockRead(void* buffer, std::size_t count);
    std::int64_t FilePos() const { return Position; }
    std::int64_t FileSize() const;
    void Close();

  private:
    int Handle = -1;
    std::int64_t Position = 0;
};

} // namespace rtl
