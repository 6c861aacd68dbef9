/*
 * Declares the geometry options shared by the subcommands and turns what was given into F and T. A
 * command calls AddGeometryOptions before parsing and ReadGeometryOptions after it. The second
 * either reads the two matrix files or derives both from three cameras, and checks for conflicting
 * options before it opens a file. ReadCameraForImageOrThrow adds a check of the camera against its
 * image.
 */
#include "cli/GeometryOptions.h"

#include "cli/CliSupport.h"
#include "imaging/ImageFileHeader.h"

namespace tessaly::cli {

void AddGeometryOptions(Options& options) {
  options.Value("fm", "F.FM", "fundamental matrix file (nine numbers, row by row)")
      .Value("tm", "T.TM", "trifocal tensor file (twenty-seven numbers)")
      .Flag("no-pvt", "read the tensor file in storage order (the dialog's \"PVT Tensor\" unchecked)")
      .Value("cameras", "P", "three projection matrix files, from which F and T are derived", "", 3);
}

namespace {
// Unpacks any file result: an error is thrown, a warning is printed and the value still returned.
// The result is taken by value so that its content can be moved out.
template <typename T>
T ValueOrThrow(FileResult<T> result) {
  if (!result.Ok()) throw InputError(result.error);
  if (!result.warning.empty()) Warn(result.warning);
  return std::move(result.value);
}

}  // namespace

ProjectionMatrix ReadCameraForImageOrThrow(const std::string& path, const std::string& imagePath) {
  const CameraFile camera = ValueOrThrow(ReadCameraFile(path));
  // Needs both a size in the camera file and an image to compare with. Only the header of the
  // image is read; a 640 x 480 camera with a 1280 x 960 image is refused, as its projections would
  // be in the wrong pixel scale.
  if (camera.imageSize && !imagePath.empty()) {
    std::string error;
    const std::optional<ImageFileHeader> header = ReadImageFileHeader(imagePath, &error);
    if (!header) throw InputError(error);
    const auto [width, height] = *camera.imageSize;
    if (header->width != width || header->height != height) {
      throw InputError(path + ": a camera of a " + std::to_string(width) + " x " + std::to_string(height) +
                       " image, but " + imagePath + " is " + std::to_string(header->width) + " x " +
                       std::to_string(header->height) + " pixels");
    }
  }
  return camera.P;
}

std::optional<Geometry> ReadGeometryOptions(const Options& options, bool required,
                                            const std::vector<std::string>& imagePaths) {
  const bool files = options.Given("fm") || options.Given("tm");
  const bool cameras = options.Given("cameras");
  if (files && cameras) throw UsageError("give either --fm and --tm or --cameras, not both");
  // This also refuses --no-pvt together with --cameras, where no tensor file is read.
  if (options.Given("no-pvt") && !options.Given("tm")) throw UsageError("--no-pvt applies to --tm only");
  if (cameras) {
    const std::vector<std::string> paths = options.GetAll("cameras");
    // A caller may pass fewer than three image paths, or none. A missing one becomes an empty
    // string, which switches the size check off for that camera.
    auto image = [&imagePaths](size_t k) { return k < imagePaths.size() ? imagePaths[k] : std::string(); };
    const ProjectionMatrix P1 = ReadCameraForImageOrThrow(paths[0], image(0));
    const ProjectionMatrix P2 = ReadCameraForImageOrThrow(paths[1], image(1));
    const ProjectionMatrix P3 = ReadCameraForImageOrThrow(paths[2], image(2));
    FileResult<Geometry> derived = DeriveGeometry(P1, P2, P3);
    if (!derived.Ok()) throw InputError(paths[0] + ", " + paths[1] + ", " + paths[2] + ": " + derived.error);
    return derived.value;
  }
  if (files) {
    // Reached when at least one of the two was given, so this catches the one without the other.
    if (!options.Given("fm") || !options.Given("tm")) throw UsageError("--fm and --tm go together");
    Geometry geometry;
    geometry.F = ValueOrThrow(ReadFundamentalMatrixFile(options.Get("fm")));
    geometry.T = ValueOrThrow(ReadTrifocalTensorFile(options.Get("tm"), !options.Given("no-pvt")));
    return geometry;
  }
  // With required set the function returns a geometry or throws, so such a caller may dereference
  // the result untested.
  if (required) throw UsageError("geometry needed: --fm F.FM --tm T.TM [--no-pvt], or --cameras P1.P P2.P P3.P");
  return std::nullopt;
}

}  // namespace tessaly::cli
