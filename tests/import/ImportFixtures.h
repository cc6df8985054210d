#pragma once

// The views and pictures that the importer's tests export, edit and import again, made by our
// encoder: raw cells, run-length cells with and without a row table, a picture, a standalone
// view; signed shifts, cells of different sizes, a transparent colour with runs of it, and two
// palette entries of one colour that the cells both use.

#include <string>

namespace import_testing {

// Writes raw.v56, rle.v56, rle-rows.v56, picture.p56 and standalone.v56 into folder.
void WriteImportFixtures(const std::string& folder);

} // namespace import_testing
