// Sub-pixel refinement of finished matches, as --subpixel of 'tessaly-cli match' and 'run' does it, and
// the file it writes (matches-subpixel.txt).

#include <pybind11/stl/filesystem.h>

#include "ArrayConversion.h"
#include "Bindings.h"
#include "InputError.h"
#include "ParameterChecks.h"
#include "files/SubpixelMatchFile.h"
#include "refine/MatchRefinement.h"

namespace tessaly::python {

// Refinement and file writing are separate functions here, so a caller can look at or change the
// refined records before storing them. Both convert their arrays first, release the GIL for the
// C++ work alone, and build results or raise after it is held again.
void BindSubpixel(py::module_& m) {
  m.def(
      "refine_subpixel",
      [](const ArrayArgument& image1, const ArrayArgument& image2, const ArrayArgument& image3,
         const ArrayArgument& matches, int windowRadius, const std::string& subpixelMethod, int subpixelScale) {
        // Checked before the arrays are converted, so a scale of 3 raises ValueError without any
        // image work. The scale is a plain int here, so 'auto' is refused by pybind11 with a
        // TypeError.
        const RefinementParameters parameters = SubpixelArguments(windowRadius, subpixelMethod, subpixelScale);
        const GrayImage gray1 = ImageFromArray(image1, "image1"), gray2 = ImageFromArray(image2, "image2"),
                        gray3 = ImageFromArray(image3, "image3");
        const std::vector<Match> records = MatchesFromArray(matches, "matches");
        RefinementResult result;
        {
          py::gil_scoped_release release;
          result = RefineMatches(gray1, gray2, gray3, records, parameters);
        }
        // One flag per record, in record order, copied into a new array. If only the second of
        // three records kept its integer position, the array is [True, False, True] and failed is
        // 1.
        py::array_t<bool> refined(static_cast<py::ssize_t>(result.refined.size()));
        for (size_t n = 0; n < result.refined.size(); ++n) refined.mutable_data()[n] = result.refined[n];
        py::dict out;
        out["matches"] = ArrayFromSubpixel(result.matches);
        out["refined"] = refined;
        out["failed"] = result.failed;
        return out;
      },
      py::arg("image1"), py::arg("image2"), py::arg("image3"), py::arg("matches"),
      py::arg("window_radius") = TableIntDefault("window_radius"),
      py::arg("subpixel_method") = "alignment", py::arg("subpixel_scale") = 1,
      "The (M, 6) integer matches refined to sub-pixel, as --subpixel of 'tessaly-cli match' and 'run':\n"
      "x1 at its feature's sub-pixel peak, x2 and x3 where x1's window of window_radius fits best\n"
      "(subpixel_method: alignment, translation or parabola; subpixel_scale: 1, or 2 or 4 to place the\n"
      "windows on averages of that many pixels square, for images whose detail is coarser). Returns a dict: 'matches' (M, 6) float64\n"
      "in record order (pixel centres at whole numbers), 'refined' (M,) bool, False where a record kept\n"
      "its integer position, and 'failed', their count.");

  m.def(
      "write_subpixel_matches",
      [](const std::filesystem::path& path, const ArrayArgument& matches) {
        // The records keep their fractions here; the rounding comes with the file. A coordinate of
        // 10.12345 is stored as 10.123, so values read back can differ slightly from the array
        // passed in.
        const std::vector<SubpixelMatch> records = SubpixelFromArray(matches, "matches");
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
