// load_gray, to_gray: images as the tool reads them.

#include <optional>

#include <pybind11/stl/filesystem.h>

#include "ArrayConversion.h"
#include "Bindings.h"
#include "InputError.h"
#include "ParameterChecks.h"
#include "imaging/ImageFileHeader.h"
#include "imaging/LoadGrayImage.h"

namespace tessaly::python {

// Offers the tool's own image loading and gray conversion to Python, so that callers can obtain
// the same gray pixels the other functions work on. load_gray goes from path to header, size
// check, decoding and array; to_gray starts from an array that is already in memory.
void BindImages(py::module_& m) {
  m.def(
      "load_gray",
      [](const std::filesystem::path& path, double maxMegapixels) {
        std::string error;
        // Measured from its header before a pixel is decoded, as the command line does.
        const std::optional<ImageFileHeader> header = ReadImageFileHeader(path.string(), &error);
        if (!header) throw InputError(error);
        // The limit is applied to the header's width and height, so an oversized image is refused
        // before memory is spent on its pixels.
        CheckMegapixels(header->width, header->height, maxMegapixels, path.string());
        std::optional<GrayImage> image;
        {
          py::gil_scoped_release release;
          image = LoadGrayImage(path.string(), &error);
        }
        // A readable header does not guarantee readable pixel data, so decoding needs its own
        // check.
        if (!image) throw InputError(error);
        return ArrayFromImage(*image);
      },
      py::arg("path"), py::arg("max_megapixels") = static_cast<double>(kDefaultMaxMegapixels),
      "Reads an image file as the tool does (any format OpenCV decodes, as colour, converted to 8-bit gray\n"
      "with 0.299 R + 0.587 G + 0.114 B; stored pixel grid, no EXIF turn) and returns an H x W uint8\n"
      "array. Raises InputError naming the file when it cannot be read, and ValueError for an image above\n"
      "max_megapixels (as --max-megapixels), before it is decoded.");

  // Runs with the GIL held throughout, since its input and output are both Python arrays.
  m.def(
      "to_gray",
      [](const ArrayArgument& image, bool bgr) { return ArrayFromImage(ImageFromArray(image, "image", bgr)); },
      py::arg("image"), py::arg("bgr") = false,
      "The gray image every function makes of an image array: an H x W uint8 array is copied, an\n"
      "H x W x 3 uint8 array is converted as load_gray converts a colour file (channels in RGB order, as\n"
      "matplotlib, PIL and imageio give them; bgr=True for OpenCV's order).");
}

}  // namespace tessaly::python
