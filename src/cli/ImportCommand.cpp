// tessaly-cli import: the posed images of a COLMAP sparse model as this tool's camera matrices and a
// sequence list, so that 'tracks' and 'run' can work on photographs that COLMAP has reconstructed.

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <set>

#include "cli/CliSupport.h"
#include "cli/Command.h"
#include "cli/Options.h"
#include "cli/PictureFiles.h"
#include "evaluation/ColmapCameras.h"
#include "files/AtomicFile.h"
#include "files/ColmapModelReader.h"
#include "files/GeometryFiles.h"
#include "files/MessageText.h"

namespace tessaly::cli {
namespace {

namespace fs = std::filesystem;

// What a sequence list cannot hold in a path.
bool ListablePath(const std::string& path) {
  return path.find_first_of(" \t\n\v\f\r#") == std::string::npos;
}

// Leaves room within the file-name limit for the "-N" of a repeated name and the ".P".
constexpr size_t kLongestCameraName = 200;

// Whether something is at path; a name the system cannot look up (too long, a file where a folder
// should be) is an InputError naming it.
bool ExistsOrThrow(const std::string& path, const std::string& what) {
  std::error_code failure;
  const bool there = fs::exists(path, failure);
  if (failure && failure != std::errc::no_such_file_or_directory && failure != std::errc::not_a_directory) {
    throw InputError(path + ": cannot look for " + what + " (" + failure.message() + ")");
  }
  return there;
}

// The camera file of an image: its name with the folders joined by '_', unique among the model's.
std::string CameraFileName(const std::string& imageName, std::set<std::string>& taken) {
  std::string base = imageName;
  std::replace(base.begin(), base.end(), '/', '_');
  std::replace(base.begin(), base.end(), '\\', '_');
  // Joined, the folders of a deep name can pass the file-name limit (255 bytes): the end, which holds
  // the image's own file name, is kept, starting on a whole UTF-8 character.
  if (base.size() > kLongestCameraName) {
    size_t cut = base.size() - kLongestCameraName;
    while (cut < base.size() && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) ++cut;
    base.erase(0, cut);
  }
  std::string name = base;
  for (int n = 2; !taken.insert(name).second; ++n) name = base + "-" + std::to_string(n);
  return name + ".P";
}

int RunImport(const std::vector<std::string>& args) {
  Options options(
      "tessaly-cli import --format colmap --from MODEL --images DIR --out OUT [--overwrite]",
      "Reads the registered images of a COLMAP sparse model (cameras.bin and images.bin, or the .txt\n"
      "files) and writes into OUT a camera matrix per image, OUT/cameras/NAME.P, in this tool's pixel\n"
      "convention (the centre of the top-left pixel at (0, 0), where COLMAP puts it at (0.5, 0.5)), and\n"
      "OUT/sequence.txt, the list 'tracks' reads: 'IMAGE CAMERA.P' per image in the order of the image\n"
      "names, IMAGE the file in DIR (the folder COLMAP was given as --image_path). A camera matrix holds\n"
      "no lens distortion: the models SIMPLE_PINHOLE and PINHOLE are taken (and the radial and OpenCV\n"
      "ones whose distortion is 0); for others, undistort first with 'colmap image_undistorter' and\n"
      "import its sparse/ with --images from its images/.");
  options.Value("format", "NAME", "colmap")
      .Value("from", "MODEL", "the folder of the sparse model (for instance sparse/0)")
      .Value("images", "DIR", "the folder of the model's images")
      .Value("out", "OUT", "folder for the cameras and the list (created if missing)")
      .Flag("overwrite", "replace the list and cameras of an earlier import in OUT");
  if (!options.Parse(args)) return 0;
  if (options.Get("format") != "colmap") throw UsageError("--format must be colmap");
  const std::string from = options.Get("from"), imageFolder = options.Get("images"), out = options.Get("out");
  const fs::path listPath = fs::path(out) / "sequence.txt";
  if (ExistsOrThrow(listPath.string(), "a sequence list") && !options.Given("overwrite")) {
    throw InputError(listPath.string() + ": a sequence list is there already (give --overwrite to replace it)");
  }

  FileResult<ColmapModel> model = ReadColmapModel(from);
  if (!model.Ok()) throw InputError(model.error);
  if (model.value.images.empty()) throw InputError(from + ": the model has no registered image");
  std::string why;
  bool distorted = false;
  const std::vector<ColmapPosedView> views = ColmapViews(model.value, &why, &distorted);
  if (views.empty()) {
    throw InputError(from + ": " + why +
                     (distorted ? "; undistort the images first: colmap image_undistorter --input_path " + from +
                                      " --image_path " + imageFolder + " --output_path UNDISTORTED, then import " +
                                      "UNDISTORTED/sparse with --images UNDISTORTED/images"
                                : ""));
  }

  // Every path is checked before anything is written.
  std::vector<std::string> imagePaths;
  int missing = 0;
  std::string firstMissing;
  for (const ColmapPosedView& view : views) {
    const std::string path = fs::absolute(fs::path(imageFolder) / view.name).lexically_normal().string();
    if (!ListablePath(path)) {
      throw InputError(path + ": a sequence list cannot hold a path with white space or '#' (image " + view.name + ")");
    }
    if (!ExistsOrThrow(path, "the image") && missing++ == 0) firstMissing = path;
    imagePaths.push_back(path);
  }

  MakeFolderOrThrow(out);
  // An earlier list goes first, so that a folder holding one always holds a whole import.
  RemoveFileOrThrow(listPath.string());
  MakeFolderOrThrow((fs::path(out) / "cameras").string());
  std::set<std::string> taken;
  std::string list = "# " + std::to_string(views.size()) + " images of a COLMAP model, in name order ('tessaly-cli import')\n";
  std::string error;
  for (size_t n = 0; n < views.size(); ++n) {
    const std::string camera = "cameras/" + CameraFileName(views[n].name, taken);
    if (!WriteProjectionMatrixFile((fs::path(out) / camera).string(), views[n].P, &error)) throw InputError(error);
    list += imagePaths[n] + " " + camera + "\n";
  }
  // The list goes in last.
  if (!WriteFileAtomically(listPath.string(), list, &error)) throw InputError(error);

  if (missing) {
    std::cerr << EscapeControlCharacters("warning: " + std::to_string(missing) + " of the " + std::to_string(views.size()) +
                                         " images are not in " + imageFolder + " (the first: " + firstMissing +
                                         "); give the folder COLMAP read them from as --images")
              << "\n";
  }
  std::cout << "Imported " << views.size() << " images of " << from << " (" << (model.value.binary ? "binary" : "text")
            << " model, " << model.value.cameras.size() << (model.value.cameras.size() == 1 ? " camera" : " cameras")
            << ") to " << out << ":\n  sequence.txt (images in name order), cameras/ (" << views.size()
            << " camera matrices)\n";
  return 0;
}

const CommandRegistrar registrar({"import", "read the posed images of a COLMAP model as cameras and a sequence list",
                                  RunImport});

}  // namespace
}  // namespace tessaly::cli
