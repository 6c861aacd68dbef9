#include "pipeline/ColmapExport.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "evaluation/CameraDecomposition.h"
#include "evaluation/ProjectiveGeometry.h"
#include "files/ColmapDatabase.h"
#include "files/ColmapTextModel.h"
#include "files/FolderLock.h"
#include "files/GeometryFiles.h"
#include "pipeline/ExportFolder.h"
#include "pipeline/InputError.h"
#include "pipeline/OutputFolder.h"

namespace tessaly {

namespace {

namespace fs = std::filesystem;

// Largest shift of an image point that dropping a camera's skew may cause for it to count as a pinhole.
constexpr double kSkewTolerance = 0.01;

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

// Every track gives each of its views one keypoint; each pair of views that share tracks matches the
// keypoints of those tracks.
struct KeypointLayout {
  std::vector<std::vector<std::array<float, 2>>> keypoints;  // per view, in COLMAP's convention
  std::map<std::pair<int, int>, std::vector<std::pair<std::uint32_t, std::uint32_t>>> pairs;
};

KeypointLayout LayOutKeypoints(const ExportInputs& inputs) {
  KeypointLayout layout;
  layout.keypoints.resize(inputs.imagePaths.size());
  std::vector<std::uint32_t> index;
  for (const ObservedTrack& track : inputs.tracks) {
    index.clear();
    for (const Observation& o : track) {
      auto& keypoints = layout.keypoints[static_cast<size_t>(o.view)];
      index.push_back(static_cast<std::uint32_t>(keypoints.size()));
      keypoints.push_back({static_cast<float>(o.x + 0.5), static_cast<float>(o.y + 0.5)});
    }
    for (size_t a = 0; a < track.size(); ++a) {
      for (size_t b = a + 1; b < track.size(); ++b) {
        layout.pairs[{track[a].view, track[b].view}].emplace_back(index[a], index[b]);
      }
    }
  }
  return layout;
}

// The images' names for COLMAP: their paths from the deepest folder that holds them all, which COLMAP
// is then given as --image_path. Images of one folder keep their file names; those of several (the
// cameras of a rig, each with its own folder and the same frame names) keep the folders that tell them
// apart.
std::vector<std::string> ColmapImageNames(const std::vector<std::string>& paths, fs::path& root) {
  std::vector<fs::path> full;
  for (const std::string& path : paths) full.push_back(fs::absolute(path).lexically_normal());
  root = full.empty() ? fs::path() : full.front().parent_path();
  for (const fs::path& path : full) {
    const fs::path folder = path.parent_path();
    fs::path common;
    for (auto a = root.begin(), b = folder.begin(); a != root.end() && b != folder.end() && *a == *b; ++a, ++b) {
      common /= *a;
    }
    root = common;
  }
  std::vector<std::string> names;
  for (const fs::path& path : full) names.push_back(path.lexically_relative(root).generic_string());
  return names;
}

// Metric cameras become a text model with their poses; projective ones leave the poses to COLMAP. The
// decomposed cameras when every one is a pinhole without skew, else nothing and the reason in `why`.
std::optional<std::vector<DecomposedCamera>> MetricCameras(const ExportInputs& inputs, std::string& why) {
  std::vector<DecomposedCamera> decomposed;
  for (size_t k = 0; k < inputs.cameras.size(); ++k) {
    const std::optional<DecomposedCamera> camera = DecomposeCamera(inputs.cameras[k]);
    std::string reason = "its left 3 x 3 block is singular";
    if (!camera || !IsPinholeWithoutSkew(*camera, inputs.sizes[k].height, kSkewTolerance, &reason)) {
      why = "camera " + std::to_string(k + 1) + ": " + reason;
      return std::nullopt;
    }
    decomposed.push_back(*camera);
  }
  if (decomposed.empty()) return std::nullopt;
  return decomposed;
}

// The two-view geometry of views a and b in COLMAP's convention: from the cameras, or for views 0 and 1
// of a run given F and T from its .FM; zero when unknown.
std::array<double, 9> PairGeometry(const ExportInputs& inputs, int a, int b) {
  if (!inputs.cameras.empty()) {
    const auto F = FundamentalFromCameras(inputs.cameras[static_cast<size_t>(a)], inputs.cameras[static_cast<size_t>(b)]);
    if (F) return ToColmapConvention(*F);
  } else if (a == 0 && b == 1 && !inputs.fundamentalPath.empty()) {
    FileResult<FundamentalMatrix> F = ReadFundamentalMatrixFile(inputs.fundamentalPath);
    if (F.Ok()) {
      std::array<double, 9> Fd;
      std::copy(F.value.begin(), F.value.end(), Fd.begin());
      return ToColmapConvention(Fd);
    }
  }
  return {};
}

}  // namespace

ColmapExportResult ExportColmap(const ColmapExportRequest& request) {
  const std::string& out = request.out;
  const FolderLock outputLock = LockOutputFolderOrThrow(out);
  const ExportInputs inputs = ReadExportInputs(request.source);
  if (!inputs.cameras.empty()) TriangulateAll(inputs);  // refuses cameras of other images

  const fs::path databasePath = fs::path(out) / "database.db", modelPath = fs::path(out) / "sparse";
  const size_t viewCount = inputs.imagePaths.size();
  std::string projectiveReason;
  const std::optional<std::vector<DecomposedCamera>> decomposed = MetricCameras(inputs, projectiveReason);
  const bool metric = decomposed.has_value();

  const KeypointLayout layout = LayOutKeypoints(inputs);
  ColmapDatabase database;
  fs::path imageRoot;
  const std::vector<std::string> names = ColmapImageNames(inputs.imagePaths, imageRoot);
  std::set<std::string> named;
  for (size_t v = 0; v < viewCount; ++v) {
    const std::string& name = names[v];
    if (name.find_first_of(" \t\r\n") != std::string::npos) {
      throw InputError(inputs.imagePaths[v] + ": COLMAP's text model cannot hold a file name with white space");
    }
    if (!named.insert(name).second) {
      throw InputError(inputs.imagePaths[v] + ": two views are this image; COLMAP tells images by name");
    }
    const ImageSize size = inputs.sizes[v];
    ColmapCamera camera;
    camera.width = size.width;
    camera.height = size.height;
    if (metric) {
      const CameraIntrinsics& K = (*decomposed)[v].K;
      camera.model = ColmapCameraModel::kPinhole;
      camera.params = {K.fx, K.fy, K.cx + 0.5, K.cy + 0.5};
      camera.priorFocalLength = true;
    } else {
      // COLMAP's own guess for a camera it knows nothing about.
      camera.model = ColmapCameraModel::kSimplePinhole;
      camera.params = {1.2 * std::max(size.width, size.height), size.width / 2.0, size.height / 2.0};
    }
    database.cameras.push_back(camera);
    database.images.push_back({name, static_cast<int>(v + 1), layout.keypoints[v]});
  }
  for (const auto& [views, matches] : layout.pairs) {
    ColmapImagePair pair;
    pair.imageId1 = views.first + 1;
    pair.imageId2 = views.second + 1;
    pair.matches = matches;
    pair.config = metric ? ColmapTwoViewConfig::kCalibrated : ColmapTwoViewConfig::kUncalibrated;
    pair.F = PairGeometry(inputs, views.first, views.second);
    database.pairs.push_back(std::move(pair));
  }

  // What it may replace is checked under the folder's lock. Every file is written aside and renamed
  // over its name, and the database goes in last, so that a folder holding a new database holds a
  // whole export and a failed one leaves the earlier export as it was.
  CheckColmapExportTargetsOrThrow(out, metric, request.overwrite);
  ClearEarlierColmapExport(out, metric, request.overwrite);
  ColmapExportResult result;
  std::string error;
  if (metric) {
    MakeFolderOrThrow(modelPath.string());
    std::vector<ColmapPinholeCamera> cameras;
    std::vector<ColmapPosedImage> images;
    for (size_t v = 0; v < viewCount; ++v) {
      const DecomposedCamera& c = (*decomposed)[v];
      cameras.push_back({inputs.sizes[v].width, inputs.sizes[v].height, c.K.fx, c.K.fy, c.K.cx + 0.5, c.K.cy + 0.5});
      images.push_back({names[v], RotationToQuaternion(c.R), c.t});
    }
    if (!WriteColmapTextModel(modelPath.string(), cameras, images, &error)) throw InputError(error);
    for (const char* file : kColmapTextModelFiles) result.written.push_back((modelPath / file).string());
  }
  if (!WriteColmapDatabase(databasePath.string(), database, &error)) throw InputError(error);
  result.written.push_back(databasePath.string());

  result.what = inputs.what;
  result.exported = inputs.tracks.size();
  result.subpixel = inputs.subpixel;
  result.images = viewCount;
  result.imagePairs = layout.pairs.size();
  result.model = metric;
  result.databasePath = databasePath.string();
  result.modelPath = modelPath.string();
  result.imageRoot = imageRoot.string();
  if (!metric) {
    result.warnings.push_back((inputs.cameras.empty() ? std::string("the run has no cameras")
                                                      : "the cameras are projective (" + projectiveReason + ")") +
                              ": wrote the database alone; COLMAP's mapper can reconstruct from it");
  }
  return result;
}

}  // namespace tessaly
