// Writes the files of ImportFixtures.h for the tests through the programs.
// Usage: pixmoor-import-fixtures FOLDER

#include "ImportFixtures.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pixmoor-import-fixtures FOLDER\n");
        return 2;
    }
    import_testing::WriteImportFixtures(argv[1]);
    return 0;
}
