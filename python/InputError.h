#pragma once
// tessaly.InputError: a file that cannot be read or written, or an input the core refuses (cameras
// from which no geometry follows). Derives from both OSError and ValueError, so either catches it; its
// message is the one the command line prints, naming the file and the problem.

#include <stdexcept>
#include <string>

#include <pybind11/pybind11.h>

namespace tessaly::python {

struct InputError : std::runtime_error {
  explicit InputError(const std::string& message) : std::runtime_error(message) {}
};

// Adds the exception class to the module and translates InputError into it.
void BindInputError(pybind11::module_& module);

}  // namespace tessaly::python
