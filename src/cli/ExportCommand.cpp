// tessaly-cli export: a finished run in the formats of the reconstruction tools, COLMAP's database and
// text model, or the triangulated points as a PLY cloud.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <unistd.h>

#include "cli/CliSupport.h"
#include "cli/Command.h"
#include "cli/Options.h"
#include "cli/PictureFiles.h"
#include "cli/RunFolder.h"
#include "evaluation/CameraDecomposition.h"
#include "evaluation/MultiViewTriangulation.h"
#include "files/ColmapDatabase.h"
#include "files/ColmapTextModel.h"
#include "files/PointCloudFile.h"

namespace tessaly::cli {
namespace {

namespace fs = std::filesystem;

// Cameras whose triangulated matches reproject further than this (median, pixels) belong to other images.
constexpr double kCameraFitTolerance = 2.0;
// Largest shift of an image point that dropping a camera's skew may cause for it to count as a pinhole.
constexpr double kSkewTolerance = 0.01;

struct ImageSize {
  int width = 0;
  int height = 0;
};

struct ExportInputs {
  RunFolder run;
  std::vector<std::string> imagePaths;
  std::vector<ImageSize> sizes;
  std::vector<ProjectionMatrix> cameras;  // three, or none
};

ExportInputs ReadInputs(const Options& options) {
  ExportInputs inputs;
  inputs.run = ReadRunFolder(options.Get("from"));
  inputs.imagePaths = options.Given("images") ? options.GetAll("images") : inputs.run.imagePaths;
  for (const std::string& path : inputs.imagePaths) {
    if (path.empty()) throw UsageError("the report in " + inputs.run.folder + " names no images: give --images A B C");
  }
  for (const std::string& path : inputs.imagePaths) {
    const GrayImage image = LoadImageOrThrow(path);
    inputs.sizes.push_back({image.Width(), image.Height()});
  }
  const std::vector<std::string> cameraPaths =
      options.Given("cameras") ? options.GetAll("cameras") : inputs.run.cameraPaths;
  for (const std::string& path : cameraPaths) {
    FileResult<ProjectionMatrix> camera = ReadProjectionMatrixFile(path);
    if (!camera.Ok()) throw InputError(camera.error);
    inputs.cameras.push_back(camera.value);
  }
  // Every match must lie on its images (sub-pixel positions may reach half a pixel past the last centre).
  for (size_t m = 0; m < inputs.run.matches.size(); ++m) {
    for (int v = 0; v < 3; ++v) {
      const ImagePoint p = inputs.run.matches[m].x[v];
      const ImageSize size = inputs.sizes[static_cast<size_t>(v)];
      if (!(p.x >= -0.5 && p.y >= -0.5 && p.x <= size.width - 0.5 && p.y <= size.height - 0.5)) {
        throw InputError(inputs.imagePaths[static_cast<size_t>(v)] + ": match " + std::to_string(m + 1) + " of " +
                         inputs.run.folder + " lies outside this image (" + std::to_string(size.width) + " x " +
                         std::to_string(size.height) + "): the images do not belong to the run");
      }
    }
  }
  return inputs;
}

// The triangulated point of every match (nothing where it cannot be triangulated). Throws when the
// cameras plainly belong to other images.
std::vector<std::optional<TriangulatedPoint>> TriangulateMatches(const ExportInputs& inputs) {
  std::vector<std::optional<TriangulatedPoint>> points;
  std::vector<double> errors;
  for (const RunFolderMatch& match : inputs.run.matches) {
    points.push_back(TriangulateViews(inputs.cameras, {match.x[0], match.x[1], match.x[2]}));
    errors.push_back(points.back() ? points.back()->rmsError : HUGE_VAL);
  }
  if (!errors.empty()) {
    std::nth_element(errors.begin(), errors.begin() + errors.size() / 2, errors.end());
    const double median = errors[errors.size() / 2];
    if (!(median <= kCameraFitTolerance)) {
      char text[64];
      std::snprintf(text, sizeof text, "%.3g", median);
      throw InputError("the cameras do not fit the matches of " + inputs.run.folder + ": their median reprojection "
                       "error is " + text + " px (more than " + std::to_string(int(kCameraFitTolerance)) + " px)");
    }
  }
  return points;
}

// x2' F x1 = 0 with pixel centres at whole numbers, turned into COLMAP's convention (u = x + 0.5).
std::array<double, 9> ToColmapConvention(const std::array<double, 9>& F) {
  double S[9] = {1, 0, -0.5, 0, 1, -0.5, 0, 0, 1};
  std::array<double, 9> result{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      double sum = 0;
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) sum += S[3 * i + r] * F[static_cast<size_t>(3 * i + j)] * S[3 * j + c];
      }
      result[static_cast<size_t>(3 * r + c)] = sum;
    }
  }
  return result;
}

void RemoveOrThrow(const fs::path& path) {
  std::error_code failure;
  fs::remove_all(path, failure);
  if (failure) throw InputError(path.string() + ": cannot remove the earlier export (" + failure.message() + ")");
}

int ExportColmap(const ExportInputs& inputs, const std::string& out, bool overwrite) {
  const fs::path databasePath = fs::path(out) / "database.db", modelPath = fs::path(out) / "sparse";
  if (fs::exists(databasePath) && !overwrite) {
    throw InputError(databasePath.string() + ": a database is there already (give --overwrite to replace it)");
  }

  // Metric cameras become a text model with their poses; projective ones leave the poses to COLMAP.
  std::vector<DecomposedCamera> decomposed;
  std::string projectiveReason;
  for (size_t k = 0; k < inputs.cameras.size() && projectiveReason.empty(); ++k) {
    const std::optional<DecomposedCamera> camera = DecomposeCamera(inputs.cameras[k]);
    std::string why = "its left 3 x 3 block is singular";
    if (camera && IsPinholeWithoutSkew(*camera, inputs.sizes[k].height, kSkewTolerance, &why)) {
      decomposed.push_back(*camera);
    } else {
      projectiveReason = "camera " + std::to_string(k + 1) + ": " + why;
    }
  }
  const bool metric = !inputs.cameras.empty() && projectiveReason.empty();

  ColmapDatabase database;
  std::vector<std::string> names;
  for (size_t v = 0; v < 3; ++v) {
    const std::string name = fs::path(inputs.imagePaths[v]).filename().string();
    if (name.find_first_of(" \t\r\n") != std::string::npos) {
      throw InputError(inputs.imagePaths[v] + ": COLMAP's text model cannot hold a file name with white space");
    }
    if (std::find(names.begin(), names.end(), name) != names.end()) {
      throw InputError(inputs.imagePaths[v] + ": two images are named '" + name + "'; COLMAP tells images by name");
    }
    names.push_back(name);
    const ImageSize size = inputs.sizes[v];
    ColmapCamera camera;
    camera.width = size.width;
    camera.height = size.height;
    if (metric) {
      const CameraIntrinsics& K = decomposed[v].K;
      camera.model = ColmapCameraModel::kPinhole;
      camera.params = {K.fx, K.fy, K.cx + 0.5, K.cy + 0.5};
      camera.priorFocalLength = true;
    } else {
      // COLMAP's own guess for a camera it knows nothing about.
      camera.model = ColmapCameraModel::kSimplePinhole;
      camera.params = {1.2 * std::max(size.width, size.height), size.width / 2.0, size.height / 2.0};
    }
    database.cameras.push_back(camera);
    ColmapImage image;
    image.name = name;
    image.cameraId = static_cast<int>(v + 1);
    for (const RunFolderMatch& match : inputs.run.matches) {
      image.keypoints.push_back({static_cast<float>(match.x[v].x + 0.5), static_cast<float>(match.x[v].y + 0.5)});
    }
    database.images.push_back(std::move(image));
  }
  // Keypoint i of every image belongs to match i, so each pair matches index to index.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> indexPairs;
  for (std::uint32_t i = 0; i < inputs.run.matches.size(); ++i) indexPairs.emplace_back(i, i);
  for (const auto& [a, b] : {std::pair<int, int>{0, 1}, {0, 2}, {1, 2}}) {
    ColmapImagePair pair;
    pair.imageId1 = a + 1;
    pair.imageId2 = b + 1;
    pair.matches = indexPairs;
    pair.config = metric ? ColmapTwoViewConfig::kCalibrated : ColmapTwoViewConfig::kUncalibrated;
    if (!inputs.cameras.empty()) {
      const auto F = FundamentalFromCameras(inputs.cameras[static_cast<size_t>(a)], inputs.cameras[static_cast<size_t>(b)]);
      if (F) pair.F = ToColmapConvention(*F);
    } else if (a == 0 && b == 1 && !inputs.run.fundamentalPath.empty()) {
      FileResult<FundamentalMatrix> F = ReadFundamentalMatrixFile(inputs.run.fundamentalPath);
      if (F.Ok()) {
        std::array<double, 9> Fd;
        std::copy(F.value.begin(), F.value.end(), Fd.begin());
        pair.F = ToColmapConvention(Fd);
      }
    }
    database.pairs.push_back(std::move(pair));
  }

  // The database goes in last, so that a folder holding one holds a whole export.
  MakeFolderOrThrow(out);
  if (overwrite) {
    RemoveOrThrow(databasePath);
    RemoveOrThrow(modelPath);
  }
  std::string error;
  if (metric) {
    std::string staging = (fs::path(out) / ".sparse-XXXXXX").string();
    if (!mkdtemp(staging.data())) throw InputError(out + ": cannot create a folder for the model");
    std::vector<ColmapPinholeCamera> cameras;
    std::vector<ColmapPosedImage> images;
    for (size_t v = 0; v < 3; ++v) {
      const DecomposedCamera& c = decomposed[v];
      cameras.push_back({inputs.sizes[v].width, inputs.sizes[v].height, c.K.fx, c.K.fy, c.K.cx + 0.5, c.K.cy + 0.5});
      images.push_back({names[v], RotationToQuaternion(c.R), c.t});
    }
    std::error_code failure;
    if (!WriteColmapTextModel(staging, cameras, images, &error) || (fs::rename(staging, modelPath, failure), failure)) {
      fs::remove_all(staging, failure);
      throw InputError(error.empty() ? modelPath.string() + ": cannot move the model into place" : error);
    }
  }
  if (!WriteColmapDatabase(databasePath.string(), database, &error)) throw InputError(error);

  std::cout << "Exported " << inputs.run.matches.size() << " matches of " << inputs.run.folder << " ("
            << (inputs.run.subpixel ? "sub-pixel" : "whole-pixel") << " positions) to " << out << ":\n"
            << "  database.db: 3 images, " << inputs.run.matches.size() << " keypoints each, 3 image pairs\n";
  if (metric) {
    std::cout << "  sparse/: cameras.txt images.txt points3D.txt (the known poses)\n"
              << "Triangulate with the poses held fixed:\n"
              << "  colmap point_triangulator --database_path " << databasePath.string()
              << " --image_path IMAGES --input_path " << modelPath.string() << " --output_path MODEL\n";
  } else {
    std::cerr << "tessaly-cli export: "
              << (inputs.cameras.empty() ? std::string("the run has no cameras")
                                         : "the cameras are projective (" + projectiveReason + ")")
              << ": wrote the database alone; COLMAP's mapper can reconstruct from it\n";
  }
  return 0;
}

int ExportPly(const ExportInputs& inputs, const std::string& out) {
  if (inputs.cameras.empty()) throw UsageError("--format ply needs the cameras: the run was given F and T, so give --cameras");
  const std::vector<std::optional<TriangulatedPoint>> points = TriangulateMatches(inputs);
  PointCloud cloud;
  cloud.properties = {{"views", true, {}}, {"error", false, {}}};
  size_t failed = 0;
  for (const std::optional<TriangulatedPoint>& point : points) {
    if (!point) {
      ++failed;
      continue;
    }
    cloud.positions.push_back(point->X);
    cloud.properties[0].values.push_back(3);
    cloud.properties[1].values.push_back(point->rmsError);
  }
  MakeFolderOrThrow(out);
  std::string error;
  const std::string path = (fs::path(out) / "points.ply").string();
  if (!WritePointCloudPly(path, cloud, &error)) throw InputError(error);
  std::cout << "Wrote " << cloud.positions.size() << " points to " << path << " (x y z, views, error = RMS "
            << "reprojection error in px)";
  if (failed > 0) std::cout << "; " << failed << " matches could not be triangulated";
  std::cout << "\n";
  return 0;
}

int RunExport(const std::vector<std::string>& args) {
  Options options(
      "tessaly-cli export --format colmap|ply --from DIR --out OUT [--overwrite] [--images A B C] [--cameras P1 P2 P3]",
      "Writes the matches of a finished run (the folder of 'tessaly-cli run') for reconstruction tools.\n"
      "colmap: OUT/database.db in COLMAP's schema (cameras, images, keypoints, matches and two-view\n"
      "geometries, keypoints with the top-left pixel centre at (0.5, 0.5)) and, when every camera is a\n"
      "pinhole K [R | t] without skew, OUT/sparse/ with the known poses as a text model, ready for\n"
      "'colmap point_triangulator'. ply: OUT/points.ply, each match triangulated from its three views,\n"
      "with its RMS reprojection error. Sub-pixel positions (matches-subpixel.txt) are used when the\n"
      "run wrote them. Images and cameras are those the run's report names unless given here.");
  options.Value("format", "NAME", "colmap or ply")
      .Value("from", "DIR", "the output folder of a finished run")
      .Value("out", "DIR", "folder for the export (created if missing)")
      .Value("images", "FILE", "the three images, in place of those the run's report names", "", 3)
      .Value("cameras", "P", "the three cameras, in place of those the run's report names", "", 3)
      .Flag("overwrite", "replace the database and model of an earlier export in OUT");
  if (!options.Parse(args)) return 0;
  const std::string format = options.Get("format"), out = options.Get("out");
  if (format != "colmap" && format != "ply") throw UsageError("--format must be colmap or ply, not '" + format + "'");
  options.Get("from");

  const ExportInputs inputs = ReadInputs(options);
  if (format == "ply") return ExportPly(inputs, out);
  if (!inputs.cameras.empty()) TriangulateMatches(inputs);  // refuses cameras of other images
  return ExportColmap(inputs, out, options.Given("overwrite"));
}

const CommandRegistrar registrar({"export", "write a run's matches as a COLMAP database and model, or as PLY points",
                                  RunExport});

}  // namespace
}  // namespace tessaly::cli
