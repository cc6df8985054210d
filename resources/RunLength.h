#pragma once

#include "resources/DataReader.h"
#include "resources/ResourceTypes.h"

namespace res {

// Decodes a run-length cell into every pixel of image. A stream that runs out ends its row there,
// the rest of the row being 0; without a row offset table the rest of the cell is then 0 too,
// since later rows would continue the same exhausted streams. A row whose table entries lie
// outside the data stays 0. Every row ends.
// The most memory that decoding a run-length cell of pixels pixels takes besides the image: an
// index of the stretches of control bytes that write nothing and a table of where rows have
// been, a quarter of the pixels plus 1 MiB together.
std::uint64_t RunLengthIndexBytes(std::uint64_t pixels);

void DecodeRunLengthCell(const TDataReader& data, const TViewCell& cell, TCellImage& image);

} // namespace res
