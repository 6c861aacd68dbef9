#pragma once
// tessaly.InputError: a file that cannot be read or written, or an input the core refuses (cameras
// from which no geometry follows). Derives from both OSError and ValueError, so either catches it; its
// message is the one the command line prints, naming the file and the problem.

#include <stdexcept>
#include <string>

#include <pybind11/pybind11.h>

#include "pipeline/InputError.h"

namespace tessaly::python {

using InputError = ::tessaly::InputError;

// Adds the exception class to the module and translates InputError into it.
void BindInputError(pybind11::module_& module);

}  // namespace tessaly::python
