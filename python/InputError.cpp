#include "InputError.h"

namespace tessaly::python {

namespace py = pybind11;

void BindInputError(py::module_& module) {
  const py::module_ builtins = py::module_::import("builtins");
  py::dict body;
  body["__module__"] = "tessaly";
  body["__doc__"] =
      "A file that cannot be read or written, or an input that gives no result (for example cameras from "
      "which no geometry follows). The message names the file and the problem.";
  const py::object type = builtins.attr("type")("InputError",
                                                py::make_tuple(builtins.attr("OSError"), builtins.attr("ValueError")), body);
  module.attr("InputError") = type;
  // Kept for the life of the process, as the module keeps its other types.
  static PyObject* const errorType = type.inc_ref().ptr();
  py::register_exception_translator([](std::exception_ptr error) {
    try {
      if (error) std::rethrow_exception(error);
    } catch (const InputError& e) {
      PyErr_SetString(errorType, e.what());
    }
  });
}

}  // namespace tessaly::python
