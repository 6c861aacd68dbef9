// The geometry: .FM, .TM and .P files, F and T from three cameras, and the transfer into image 3.

#include <pybind11/stl/filesystem.h>

#include "ArrayConversion.h"
#include "Bindings.h"
#include "InputError.h"
#include "evaluation/ColmapCameras.h"
#include "files/ColmapModelReader.h"
#include "matching/Matches.h"

namespace tessaly::python {

namespace {

// Gives Python the geometry files, the derivation of F and T from cameras, and the transfer of a
// point pair into image 3. Arrays are converted to the core's matrix types while the GIL is held,
// the file access or computation runs without it, and the outcome is checked and converted back
// afterwards. Core functions report failure in two ways, a FileResult or a bool with a message,
// and the two helpers here turn both into InputError. The calls share no state: transfer builds a
// new Matches object each time.
template <typename T>
T ValueOrThrow(FileResult<T> result) {
  // The value is meaningful only for a successful result, so the test has to come before it is
  // returned.
  if (!result.Ok()) throw InputError(result.error);
  return result.value;
}

// The counterpart of ValueOrThrow for the writers, which return a bool and fill a message through
// a pointer. The message is looked at only when the write failed.
void ThrowUnless(bool written, const std::string& error) {
  if (!written) throw InputError(error);
}

}  // namespace

void BindGeometry(py::module_& m) {
  m.def(
      "read_fm",
      [](const std::filesystem::path& path) {
        // Declared outside the block so that the result survives it. Errors are stored in it, and
        // are thrown only once the GIL is held again.
        FileResult<FundamentalMatrix> F;
        {
          py::gil_scoped_release release;
          F = ReadFundamentalMatrixFile(path.string());
        }
        // Creating the NumPy array needs the GIL, so this stays after the block.
        return ArrayFromFundamental(ValueOrThrow(F));
      },
      py::arg("path"),
      "Reads a fundamental matrix file (.FM: nine numbers, row by row; x2' F x1 = 0) into a 3 x 3 float32\n"
      "array. Raises InputError naming the file, line and number when it cannot be read completely.");

  m.def(
      "read_tm",
      [](const std::filesystem::path& path, bool pvt) {
        FileResult<TrifocalTensor> T;
        {
          py::gil_scoped_release release;
          // pvt changes which element a number goes to, not how many are read. The sixth number (n
          // = 5) goes to T[0, 2, 1] with pvt=True and to T[0, 1, 2] with pvt=False, so the two
          // layouts differ by a swap of the last two indices.
          T = ReadTrifocalTensorFile(path.string(), pvt);
        }
        return ArrayFromTensor(ValueOrThrow(T));
      },
      py::arg("path"), py::arg("pvt") = true,
      "Reads a trifocal tensor file (.TM: twenty-seven numbers) into a 3 x 3 x 3 float32 array T[i, j, k].\n"
      "pvt=True (the default, the dialog's \"PVT Tensor\"): the n-th number is T[n // 9, n % 3, n // 3 % 3];\n"
      "pvt=False (the command line's --no-pvt): storage order, the n-th number is T.flat[n].");

  m.def(
      "read_p",
      [](const std::filesystem::path& path) {
        FileResult<ProjectionMatrix> P;
        {
          py::gil_scoped_release release;
          P = ReadProjectionMatrixFile(path.string());
        }
        // Cameras come back as float64, whereas F and T are float32.
        return ArrayFromCamera(ValueOrThrow(P));
      },
      py::arg("path"), "Reads a camera file (.P: twelve numbers, row by row) into a 3 x 4 float64 array.");

  m.def(
      "read_colmap_model",
      [](const std::filesystem::path& folder) {
        FileResult<ColmapModel> model;
        std::vector<ColmapPosedView> views;
        std::string why;
        {
          py::gil_scoped_release release;
          model = ReadColmapModel(folder.string());
          // The views are derived only from a model that was read. When none come back, why holds
          // the reason used in the message below.
          if (model.Ok()) views = ColmapViews(model.value, &why);
        }
        // The order of these three checks decides the message: a failed read first, then a model
        // without registered images, then views that could not be derived. An empty result is an
        // error, so the returned lists hold at least one entry.
        if (!model.Ok()) throw InputError(model.error);
        if (model.value.images.empty()) throw InputError(folder.string() + ": the model has no registered image");
        if (views.empty()) throw InputError(folder.string() + ": " + why);
        py::list names, cameras;
        // Both lists are filled in the same pass, so names[i] belongs to cameras[i].
        for (const ColmapPosedView& view : views) {
          names.append(view.name);
          cameras.append(ArrayFromCamera(view.P));
        }
        py::dict result;
        result["names"] = names;
        result["cameras"] = cameras;
        result["binary"] = model.value.binary;
        return result;
      },
      py::arg("folder"),
      "Reads a COLMAP sparse model (cameras.bin and images.bin, or the .txt files) as 'tessaly-cli import'\n"
      "does: a dict with 'names' (the registered images, in name order, relative to the model's images\n"
      "folder), 'cameras' (a 3 x 4 float64 camera matrix for each, in this module's pixel convention, the\n"
      "centre of the top-left pixel at (0, 0)) and 'binary'. A camera with lens distortion or a fisheye\n"
      "model raises InputError: undistort the images first with 'colmap image_undistorter'.");

  m.def(
      "write_fm",
      [](const std::filesystem::path& path, const ArrayArgument& F) {
        // Converted before the GIL is released, because this reads a Python object. A wrong array
        // is therefore reported before the file is touched.
        const FundamentalMatrix values = FundamentalFromArray(F, "F");
        std::string error;
        bool written;
        {
          py::gil_scoped_release release;
          written = WriteFundamentalMatrixFile(path.string(), values, &error);
        }
        ThrowUnless(written, error);
      },
      py::arg("path"), py::arg("F"),
      "Writes F (3 x 3) as a .FM file, as 'tessaly-cli geometry' writes it (three numbers a line, each\n"
      "reading back identical), through a temporary file: a failed write keeps the old file.");

  m.def(
      "write_tm",
      [](const std::filesystem::path& path, const ArrayArgument& T, bool pvt) {
        const TrifocalTensor values = TensorFromArray(T, "T");
        std::string error;
        bool written;
        {
          py::gil_scoped_release release;
          // The pvt flag must match the one later given to read_tm; otherwise the last two indices
          // of T come back swapped.
          written = WriteTrifocalTensorFile(path.string(), values, &error, pvt);
        }
        ThrowUnless(written, error);
      },
      py::arg("path"), py::arg("T"), py::arg("pvt") = true,
      "Writes T (3 x 3 x 3) as a .TM file for read_tm with the same pvt, as 'tessaly-cli geometry' writes\n"
      "it (pvt=False: storage order, as with --no-pvt), through a temporary file: a failed write keeps the\n"
      "old file.");

  m.def(
      "geometry_from_cameras",
      [](const ArrayArgument& P1, const ArrayArgument& P2, const ArrayArgument& P3) {
        // The names are passed along so that an error can say which of the three cameras was
        // wrong.
        const ProjectionMatrix p1 = CameraFromArray(P1, "P1"), p2 = CameraFromArray(P2, "P2"),
                               p3 = CameraFromArray(P3, "P3");
        FileResult<Geometry> derived;
        {
          py::gil_scoped_release release;
          derived = DeriveGeometry(p1, p2, p3);
        }
        // The prefix names all three cameras because the derivation takes them together.
        if (!derived.Ok()) throw InputError("cameras P1, P2, P3: " + derived.error);
        return py::make_tuple(ArrayFromFundamental(derived.value.F), ArrayFromTensor(derived.value.T));
      },
      py::arg("P1"), py::arg("P2"), py::arg("P3"),
      "F (3 x 3) and T (3 x 3 x 3), float32, derived from three 3 x 4 cameras as --cameras derives them.\n"
      "Raises InputError when the cameras give no geometry (for example cameras 1 and 2 share their centre).");

  m.def(
      "transfer",
      [](const ArrayArgument& T, int x1, int y1, int x2, int y2) {
        const TrifocalTensor tensor = TensorFromArray(T, "T");
        // Checked before the transfer, so a tensor of zeros raises an error and does not come back
        // as a pair of untransferable coordinates.
        if (IsZeroTensor(tensor)) throw InputError(std::string("T: ") + kZeroTensorMessage);
        // Left uninitialised; TransferPoint below writes x3 to out[0] and y3 to out[1].
        int out[2];
        {
          py::gil_scoped_release release;
          Matches matches;
          // The tensor has to be set before TransferPoint, which takes only the two points and the
          // output.
          matches.SetTrifocalTensor(tensor.data());
          matches.TransferPoint(x1, y1, x2, y2, out);
        }
        // A coordinate that could not be transferred is returned as a number, not raised, so
        // callers must test x3 and y3 themselves.
        return py::make_tuple(out[0], out[1]);
      },
      py::arg("T"), py::arg("x1"), py::arg("y1"), py::arg("x2"), py::arg("y2"),
      "Transfers pixel (x1, y1) of image 1 and (x2, y2) of image 2 into image 3 through T, exactly as the\n"
      "matchers and 'tessaly-cli transfer' do, and returns (x3, y3); a coordinate that cannot be\n"
      "transferred is -2147483648. Raises InputError for a tensor of zeros, which transfers no point.");
}

}  // namespace tessaly::python
