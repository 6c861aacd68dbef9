#include "InputError.h"

#include "pipeline/RequestError.h"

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
    } catch (const RequestError& e) {
      // Settings that do not go together, named as the keywords of this module.
      const std::string text = SpellKeywords(e.what(), [](const std::string& keyword) {
        return keyword == "from" ? std::string("from_") : keyword;
      });
      PyErr_SetString(PyExc_ValueError, text.c_str());
    }
  });
}

}  // namespace tessaly::python
