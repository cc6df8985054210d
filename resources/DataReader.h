#pragma once

#include "resources/ErrorTexts.h"
#include "resources/Errors.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace res {

// Offsets into loaded data are 64-bit so that offset + size never wraps, whatever a file stores.
using TOffset = std::uint64_t;

// Sequential reading from an offset to the end of the data: the streams of run-length cells.
// Every take checks what remains; nothing is read past the end.
class TByteStream {
  public:
    TByteStream() = default;
    TByteStream(const std::uint8_t* pos, const std::uint8_t* end) : Pos(pos), End(end) {}

    std::size_t Remaining() const { return static_cast<std::size_t>(End - Pos); }
    bool Empty() const { return Pos == End; }
    // The next byte; raises when the stream is empty.
    std::uint8_t Take() {
        Require(1);
        return *Pos++;
    }
    // The next n bytes; raises when fewer remain.
    const std::uint8_t* Take(std::size_t n) {
        Require(n);
        const std::uint8_t* p = Pos;
        Pos += n;
        return p;
    }
    const std::uint8_t* Peek() const { return Pos; }

  private:
    void Require(std::size_t n) const {
        if (n > Remaining()) throw EResourceError(kDataOutside);
    }

    const std::uint8_t* Pos = nullptr;
    const std::uint8_t* End = nullptr;
};

// The one reader over loaded bytes: little-endian fields at any alignment, each read checked to
// lie wholly inside the data.
class TDataReader {
  public:
    explicit TDataReader(std::span<const std::uint8_t> data) : Data(data) {}

    std::size_t Size() const { return Data.size(); }

    // Whether the bytes [offset, offset + length) lie inside the data.
    bool Has(TOffset offset, TOffset length) const {
        return offset <= Data.size() && length <= Data.size() - offset;
    }

    std::uint8_t U8(TOffset offset) const {
        Require(offset, 1);
        return Data[offset];
    }
    std::uint16_t U16(TOffset offset) const {
        Require(offset, 2);
        return static_cast<std::uint16_t>(Data[offset] | Data[offset + 1] << 8);
    }
    std::uint32_t U32(TOffset offset) const {
        Require(offset, 4);
        return static_cast<std::uint32_t>(Data[offset]) |
               static_cast<std::uint32_t>(Data[offset + 1]) << 8 |
               static_cast<std::uint32_t>(Data[offset + 2]) << 16 |
               static_cast<std::uint32_t>(Data[offset + 3]) << 24;
    }

    // The bytes from offset on, at most length of them: fewer (or none) where the data ends.
    std::span<const std::uint8_t> Available(TOffset offset, TOffset length) const {
        if (offset >= Data.size()) return {};
        const std::size_t n =
            static_cast<std::size_t>(length < Data.size() - offset ? length : Data.size() - offset);
        return Data.subspan(static_cast<std::size_t>(offset), n);
    }

    // A stream from offset to the end of the data; empty when offset lies outside.
    TByteStream StreamFrom(TOffset offset) const {
        const std::uint8_t* end = Data.data() + Data.size();
        if (offset >= Data.size()) return {end, end};
        return {Data.data() + offset, end};
    }

  private:
    void Require(TOffset offset, TOffset length) const {
        if (!Has(offset, length)) throw EResourceError(kDataOutside);
    }

    std::span<const std::uint8_t> Data;
};

} // namespace res
