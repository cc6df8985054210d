#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace res {

// A fixed-size block of bytes allocated without initialisation; whoever fills it decides what
// the bytes are (see ReadFileBlock, which zeroes whatever a short read did not deliver).
class TByteBuffer {
  public:
    TByteBuffer() = default;
    explicit TByteBuffer(std::size_t size)
        : Bytes(std::make_unique_for_overwrite<std::uint8_t[]>(size)), Length(size) {}

    std::uint8_t* data() { return Bytes.get(); }
    const std::uint8_t* data() const { return Bytes.get(); }
    std::size_t size() const { return Length; }
    std::span<const std::uint8_t> span() const { return {Bytes.get(), Length}; }

  private:
    std::unique_ptr<std::uint8_t[]> Bytes;
    std::size_t Length = 0;
};

} // namespace res
