#include "pipeline/ColmapImport.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "evaluation/ColmapCameras.h"
#include "files/AtomicFile.h"
#include "files/ColmapModelReader.h"
#include "files/GeometryFiles.h"
#include "pipeline/InputError.h"
#include "pipeline/OutputFolder.h"

namespace tessaly {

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

}  // namespace

ColmapImportResult ImportColmap(const ColmapImportRequest& request) {
  const std::string &from = request.model, &imageFolder = request.images, &out = request.out;
  const fs::path listPath = fs::path(out) / "sequence.txt";
  if (ExistsOrThrow(listPath.string(), "a sequence list") && !request.overwrite) {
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

  ColmapImportResult result;
  MakeFolderOrThrow(out);
  // An earlier list goes first, so that a folder holding one always holds a whole import.
  RemoveFileOrThrow(listPath.string());
  MakeFolderOrThrow((fs::path(out) / "cameras").string());
  std::set<std::string> taken;
  std::string list = "# " + std::to_string(views.size()) + " images of a COLMAP model, in name order ('tessaly-cli import')\n";
  std::string error;
  for (size_t n = 0; n < views.size(); ++n) {
    const std::string camera = "cameras/" + CameraFileName(views[n].name, taken);
    const std::string cameraPath = (fs::path(out) / camera).string();
    if (!WriteProjectionMatrixFile(cameraPath, views[n].P, &error)) throw InputError(error);
    result.written.push_back(cameraPath);
    list += imagePaths[n] + " " + camera + "\n";
  }
  // The list goes in last.
  if (!WriteFileAtomically(listPath.string(), list, &error)) throw InputError(error);
  result.written.push_back(listPath.string());

  if (missing) {
    result.warnings.push_back(std::to_string(missing) + " of the " + std::to_string(views.size()) + " images are not in " +
                              imageFolder + " (the first: " + firstMissing +
                              "); give the folder COLMAP read them from as {images}");
  }
  result.images = views.size();
  result.cameras = model.value.cameras.size();
  result.binary = model.value.binary;
  result.listPath = listPath.string();
  return result;
}

}  // namespace tessaly
