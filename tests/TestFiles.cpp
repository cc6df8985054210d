#include "TestFiles.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/wait.h>

namespace testing_support {

TTempDir::TTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pixmoor-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    Dir = pattern;
}

TTempDir::~TTempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(Dir, ignored);
}

std::string TTempDir::Write(const std::string& name, const enc::TBytes& bytes) const {
    const std::string full = Join(name);
    enc::WriteFile(full, bytes);
    return full;
}

TRun Shell(const std::string& command) {
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) throw std::runtime_error("popen failed");
    std::string out;
    std::array<char, 4096> buf{};
    while (std::size_t n = std::fread(buf.data(), 1, buf.size(), pipe))
        out.append(buf.data(), n);
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

enc::TBytes ReadAll(const std::string& name) {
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
    for (int i = 0; i < 256; ++i)
        colours.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                           static_cast<std::uint8_t>(7 * i), 0});
    return colours;
}

} // namespace testing_support
