#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>

namespace res {

// A block of bytes allocated without initialisation; whoever fills it decides what the bytes are
// (see ReadFileBlock, which zeroes whatever a short read did not deliver). It can change its
// size: a reader that does not know the size beforehand grows it as bytes arrive, and a large
// block then moves without being copied (the allocator remaps it), so that the bytes cost about
// their size once.
class TByteBuffer {
  public:
    TByteBuffer() = default;
    explicit TByteBuffer(std::size_t size) : Bytes(Allocate(size)), Length(size) {}

    std::uint8_t* data() { return Bytes.get(); }
    const std::uint8_t* data() const { return Bytes.get(); }
    std::size_t size() const { return Length; }
    std::span<const std::uint8_t> span() const { return {Bytes.get(), Length}; }

    // Changes the size, keeping the bytes before the new size; bytes added are not initialised.
    void Resize(std::size_t size) {
        void* grown = std::realloc(Bytes.get(), size ? size : 1);
        if (!grown) throw std::bad_alloc();
        static_cast<void>(Bytes.release());
        Bytes.reset(static_cast<std::uint8_t*>(grown));
        Length = size;
    }

    // Drops the first n bytes (at most all of them), moving the rest to the front in place.
    void DropFront(std::size_t n) {
        n = n < Length ? n : Length;
        if (n == 0) return;
        std::memmove(Bytes.get(), Bytes.get() + n, Length - n);
        Length -= n;
    }

  private:
    struct TFree {
        void operator()(std::uint8_t* block) const { std::free(block); }
    };

    static std::uint8_t* Allocate(std::size_t size) {
        void* block = std::malloc(size ? size : 1);
        if (!block) throw std::bad_alloc();
        return static_cast<std::uint8_t*>(block);
    }

    std::unique_ptr<std::uint8_t, TFree> Bytes;
    std::size_t Length = 0;
};

} // namespace res
