#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace res {

// An in-memory byte stream that grows as it is written and is never truncated: rewinding and
// writing a shorter content leaves the older bytes after it in place.
class TMemoryStream {
  public:
    void Rewind() { Position = 0; }
    std::size_t Size() const { return Length; }

    // Room for n bytes at the current position, which moves past them; the caller fills them.
    std::uint8_t* WriteSpace(std::size_t n) {
        const std::size_t end = Position + n;
        if (end > Buffer.size()) Buffer.resize(end);
        if (end > Length) Length = end;
        std::uint8_t* p = Buffer.data() + Position;
        Position = end;
        return p;
    }

    std::span<const std::uint8_t> Bytes() const { return {Buffer.data(), Length}; }

  private:
    std::vector<std::uint8_t> Buffer;
    std::size_t Length = 0;
    std::size_t Position = 0;
};

// What an image control must do to show a bitmap: load it from the stream, from its start.
class IBitmapTarget {
  public:
    virtual ~IBitmapTarget() = default;
    virtual void LoadBitmapFromStream(const TMemoryStream& stream) = 0;
};

} // namespace res
