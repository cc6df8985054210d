#pragma once

#include <stdexcept>
#include <string>

namespace res {

// An error in a resource's data: a record that lies outside the loaded data, a cell too large to
// show, a prefix outside the file. The text is what the user sees.
class EResourceError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

} // namespace res
