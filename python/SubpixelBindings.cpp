// Sub-pixel refinement of finished matches, as --subpixel of 'tessaly-cli match' and 'run' does it, and
// the file it writes (matches-subpixel.txt).

#include <cmath>

#include <pybind11/stl/filesystem.h>

#include "ArrayConversion.h"
#include "Bindings.h"
#include "InputError.h"
#include "files/SubpixelMatchFile.h"
#include "refine/MatchRefinement.h"

namespace tessaly::python {

namespace {

py::array_t<double> ArrayFromSubpixel(const std::vector<SubpixelMatch>& matches) {
  py::array_t<double> array({static_cast<py::ssize_t>(matches.size()), py::ssize_t{6}});
  auto out = array.mutable_unchecked<2>();
  for (size_t n = 0; n < matches.size(); ++n) {
    const py::ssize_t i = static_cast<py::ssize_t>(n);
    for (int v = 0; v < 3; ++v) {
      out(i, 2 * v) = matches[n].x[v];
      out(i, 2 * v + 1) = matches[n].y[v];
    }
  }
  return array;
}

std::vector<SubpixelMatch> SubpixelFromArray(const py::handle& object) {
  if (!py::isinstance<py::array>(object)) throw py::type_error("matches must be a NumPy array of (M, 6) numbers");
  const py::array array = py::reinterpret_borrow<py::array>(object);
  const char kind = array.dtype().kind();
  if (kind != 'f' && kind != 'i' && kind != 'u') {
    throw py::type_error("matches must hold real numbers, not " + std::string(py::str(array.dtype())));
  }
  if (array.ndim() != 2 || array.shape(1) != 6) throw py::value_error("matches must have shape (M, 6)");
  const auto values = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(array);
  std::vector<SubpixelMatch> matches;
  for (py::ssize_t n = 0; n < array.shape(0); ++n) {
    const double* v = values.data() + 6 * n;
    for (int k = 0; k < 6; ++k) {
      if (!std::isfinite(v[k])) throw py::value_error("matches holds a value that is not finite");
    }
    matches.emplace_back(v[0], v[1], v[2], v[3], v[4], v[5]);
  }
  return matches;
}

}  // namespace

void BindSubpixel(py::module_& m) {
  m.def(
      "refine_subpixel",
      [](const ArrayArgument& image1, const ArrayArgument& image2, const ArrayArgument& image3,
         const ArrayArgument& matches, int windowRadius, const std::string& subpixelMethod) {
        if (subpixelMethod != "alignment" && subpixelMethod != "translation" && subpixelMethod != "parabola") {
          throw py::value_error("subpixel_method must be alignment, translation or parabola, not '" + subpixelMethod +
                                "'");
        }
        const GrayImage gray1 = ImageFromArray(image1, "image1"), gray2 = ImageFromArray(image2, "image2"),
                        gray3 = ImageFromArray(image3, "image3");
        const std::vector<Match> records = MatchesFromArray(matches, "matches");
        RefinementParameters parameters;
        parameters.windowRadius = windowRadius;
        parameters.method = subpixelMethod == "parabola"      ? AlignmentMethod::Parabola
                            : subpixelMethod == "translation" ? AlignmentMethod::Translation
                                                              : AlignmentMethod::Alignment;
        RefinementResult result;
        {
          py::gil_scoped_release release;
          result = RefineMatches(gray1, gray2, gray3, records, parameters);
        }
        py::array_t<bool> refined(static_cast<py::ssize_t>(result.refined.size()));
        for (size_t n = 0; n < result.refined.size(); ++n) refined.mutable_data()[n] = result.refined[n];
        py::dict out;
        out["matches"] = ArrayFromSubpixel(result.matches);
        out["refined"] = refined;
        out["failed"] = result.failed;
        return out;
      },
      py::arg("image1"), py::arg("image2"), py::arg("image3"), py::arg("matches"), py::arg("window_radius") = 4,
      py::arg("subpixel_method") = "alignment",
      "The (M, 6) integer matches refined to sub-pixel, as --subpixel of 'tessaly-cli match' and 'run':\n"
      "x1 at its feature's sub-pixel peak, x2 and x3 where x1's window of window_radius fits best\n"
      "(subpixel_method: alignment, translation or parabola). Returns a dict: 'matches' (M, 6) float64\n"
      "in record order (pixel centres at whole numbers), 'refined' (M,) bool, False where a record kept\n"
      "its integer position, and 'failed', their count.");

  m.def(
      "write_subpixel_matches",
      [](const std::filesystem::path& path, const ArrayArgument& matches) {
        const std::vector<SubpixelMatch> records = SubpixelFromArray(matches);
        std::string error;
        bool written;
        {
          py::gil_scoped_release release;
          written = WriteSubpixelMatchFile(path.string(), records, &error);
        }
        if (!written) throw InputError(error);
      },
      py::arg("path"), py::arg("matches"),
      "Writes (M, 6) sub-pixel matches as matches-subpixel.txt is written (x1 y1 x2 y2 x3 y3, three\n"
      "decimals), through a temporary file: a failed write keeps the old file.");
}

}  // namespace tessaly::python
