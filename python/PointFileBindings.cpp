// The feature point (.corners) and match (.matches) files.

#include <pybind11/stl/filesystem.h>

#include "ArrayConversion.h"
#include "Bindings.h"
#include "ParameterChecks.h"
#include "InputError.h"
#include "files/FeaturePointFile.h"
#include "files/MatchFile.h"

namespace tessaly::python {

// The four functions keep one order of work: the Python arguments become C++ values while the GIL
// is held, the file is read or written with the GIL released, and the result array is built only
// after the inner block has closed and the GIL is held again. Building an array inside that block
// would touch Python objects without the lock.
void BindPointFiles(py::module_& m) {
  m.def(
      "read_corners",
      [](const std::filesystem::path& path, const ArrayArgument& image, int windowRadius) {
        const GrayImage gray = ImageFromArray(image, "image");
        // Declared before the inner block so that it outlives the release guard and can be checked
        // and converted once the GIL is back.
        FileResult<FeaturePointFileContents> contents;
        {
          py::gil_scoped_release release;
          contents = ReadFeaturePointFile(path.string(), gray.Width(), gray.Height(), windowRadius);
        }
        if (!contents.Ok()) throw InputError(contents.error);
        // Ok() alone is not enough: a read that stopped part way can leave points behind together
        // with the reason in stoppedEarly. Raising here keeps the caller from taking those points
        // for the whole file.
        if (!contents.value.stoppedEarly.empty()) throw InputError(contents.value.stoppedEarly);
        return ArrayFromPoints(contents.value.points);
      },
      py::arg("path"), py::arg("image"), py::arg("window_radius") = TableIntDefault("window_radius"),
      "Reads a feature point file as 'tessaly-cli match' reads --corners1: the points at least\n"
      "window_radius pixels inside the image (only its shape is used), truncated toward zero, in file\n"
      "order, as an (N, 2) int32 array. A file that cannot be read to its end raises InputError.");

  m.def(
      "write_corners",
      [](const std::filesystem::path& path, const ArrayArgument& points) {
        const FeaturePointList list = PointsFromArray(points, "points");
        std::string error;
        bool written;
        {
          py::gil_scoped_release release;
          written = WriteFeaturePointFile(path.string(), list, &error);
        }
        if (!written) throw InputError(error);
      },
      py::arg("path"), py::arg("points"),
      "Writes an (N, 2) integer array as a feature point file (one \"x y\" line per row), through a\n"
      "temporary file: a failed write keeps the old file.");

  m.def(
      "read_matches",
      [](const std::filesystem::path& path) {
        FileResult<MatchFileContents> contents;
        {
          py::gil_scoped_release release;
          contents = ReadMatchFile(path.string());
        }
        if (!contents.Ok()) throw InputError(contents.error);
        if (!contents.value.stoppedEarly.empty()) throw InputError(contents.value.stoppedEarly);
        return ArrayFromMatches(contents.value.matches);
      },
      py::arg("path"),
      "Reads a match file (\"x1 y1 x2 y2 x3 y3\" per line) into an (M, 6) int32 array, every record in\n"
      "file order. A file that cannot be read to its end raises InputError, as 'tessaly-cli filter'\n"
      "and 'eval' refuse it.");

  m.def(
      "write_matches",
      [](const std::filesystem::path& path, const ArrayArgument& matches) {
        const std::vector<Match> records = MatchesFromArray(matches, "matches");
        std::string error;
        bool written;
        {
          py::gil_scoped_release release;
          // WriteMatchFile takes a Matches set, so the rows are appended one by one in row order.
          // This uses C++ data only and can therefore run without the GIL.
          Matches set;
          for (const Match& match : records) set.Append(match);
          written = WriteMatchFile(path.string(), set, &error);
        }
        if (!written) throw InputError(error);
      },
      py::arg("path"), py::arg("matches"),
      "Writes an (M, 6) integer array as a match file, one line per row in row order, through a\n"
      "temporary file: a failed write keeps the old file.");
}

}  // namespace tessaly::python
