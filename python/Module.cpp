// The Python module `tessaly`: the core that tessaly-cli and the dialog run, on NumPy arrays.

#include <string>

#include <pybind11/pybind11.h>

#include "Bindings.h"
#include "Interruption.h"
#include "InputError.h"
#include "version/BuildVersion.h"

PYBIND11_MODULE(tessaly, module) {
  // Every call takes or gives NumPy arrays: without NumPy the module would import and then fail at the
  // first call with a message about numpy.core, so it fails here, saying what to install.
  try {
    pybind11::module_::import("numpy.core.multiarray");
  } catch (const pybind11::error_already_set& error) {
    throw pybind11::import_error(std::string("tessaly needs NumPy (Debian: apt install python3-numpy): ") +
                                 error.what());
  }
  module.doc() =
      "Point correspondences across three views, on NumPy arrays: the same core as tessaly-cli, with its\n"
      "option names (hyphens as underscores) and defaults, giving the records the command line writes.\n\n"
      "Images are uint8 arrays (H x W gray, or H x W x 3 RGB converted as the loader converts colour);\n"
      "feature points are (N, 2) int32 arrays of x y rows; matches are (M, 6) int32 arrays of\n"
      "x1 y1 x2 y2 x3 y3 rows; F is a 3 x 3 and T a 3 x 3 x 3 float32 array (T[i, j, k], image 3 on\n"
      "the first index); cameras are 3 x 4 float64 arrays. The work runs without the GIL, so calls in\n"
      "several threads run at once.";
  // The build's identity, for the records of a study: the commit is None outside a git checkout.
  module.attr("__version__") = tessaly::ToolVersion();
  module.attr("__commit__") = *tessaly::ToolCommit() ? pybind11::object(pybind11::str(tessaly::ToolCommit()))
                                                     : pybind11::object(pybind11::none());
  tessaly::python::InstallInterruption();
  tessaly::python::BindInputError(module);
  tessaly::python::BindImages(module);
  tessaly::python::BindGeometry(module);
  tessaly::python::BindPointFiles(module);
  tessaly::python::BindDetection(module);
  tessaly::python::BindMatching(module);
  tessaly::python::BindRun(module);
  tessaly::python::BindEvaluation(module);
  tessaly::python::BindTracks(module);
  tessaly::python::BindTrackFiles(module);
  tessaly::python::BindSubpixel(module);
  tessaly::python::BindExport(module);
}
