#pragma once
// A bad input file, a failed write, or an input that gives no result: the message names the file and
// the problem. The command line ends with exit code 1 on it; Python raises tessaly.InputError.

#include <stdexcept>

namespace tessaly {

struct InputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace tessaly
