#pragma once

#include <cstddef>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace viewer {

// A file that cannot be opened by its name alone.
class EOpenError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// How many failed files one error box lists by name.
inline constexpr std::size_t kMaxListedFailures = 20;

// The text of the one error box for several files that could not be opened.
std::string FailuresText(const std::vector<std::exception_ptr>& failures);

// The error text for a file whose name says nothing of its kind.
std::string UnknownKindText(const std::string& name);

} // namespace viewer
