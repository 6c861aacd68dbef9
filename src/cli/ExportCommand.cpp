// tessaly-cli export: a finished run in the formats of the reconstruction tools, COLMAP's database and
// text model, or the triangulated points as a PLY cloud.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <iostream>
#include <unistd.h>

#include "cli/CliSupport.h"
#include "cli/Command.h"
#include "cli/Options.h"
#include "cli/PictureFiles.h"
#include "cli/RunFolder.h"
#include "evaluation/CameraDecomposition.h"
#include "evaluation/ProjectiveGeometry.h"
#include "files/ColmapDatabase.h"
#include "files/ColmapTextModel.h"
#include "files/PointCloudFile.h"
#include "files/SequenceListFile.h"
#include "files/TrackFiles.h"
#include "imaging/ImageFileHeader.h"
#include "sequence/Triangulation.h"

namespace tessaly::cli {
namespace {

namespace fs = std::filesystem;

// Cameras whose triangulated points reproject further than this (median, pixels) belong to other images.
constexpr double kCameraFitTolerance = 2.0;
// Largest shift of an image point that dropping a camera's skew may cause for it to count as a pinhole.
constexpr double kSkewTolerance = 0.01;

struct ImageSize {
  int width = 0;
  int height = 0;
};

// What is exported: the views with their images and cameras, and the scene points as tracks over the
// views (a run's match i is a track through views 0, 1 and 2).
struct ExportInputs {
  std::string folder;
  std::string what;                       // "matches" or "tracks", for messages
  bool subpixel = false;
  std::vector<std::string> imagePaths;    // one per view
  std::vector<ImageSize> sizes;
  std::vector<ProjectionMatrix> cameras;  // one per view, or none
  std::string fundamentalPath;            // the .FM of a run given F and T, or empty
  std::vector<ObservedTrack> tracks;
};

ProjectionMatrix ReadCameraOrThrow(const std::string& path) {
  FileResult<ProjectionMatrix> camera = ReadProjectionMatrixFile(path);
  if (!camera.Ok()) throw InputError(camera.error);
  return camera.value;
}

// A finished run: the images and cameras its report names, unless given on the command line.
void ReadRun(const Options& options, ExportInputs& inputs) {
  if (options.Given("list")) throw UsageError("--list goes with the folder of 'tracks', not of 'run'");
  const RunFolder run = ReadRunFolder(inputs.folder);
  inputs.what = "matches";
  inputs.subpixel = run.subpixel;
  inputs.fundamentalPath = run.fundamentalPath;
  inputs.imagePaths = options.Given("images") ? options.GetAll("images") : run.imagePaths;
  for (const std::string& path : inputs.imagePaths) {
    if (path.empty()) throw UsageError("the report in " + inputs.folder + " names no images: give --images A B C");
  }
  for (const std::string& path : options.Given("cameras") ? options.GetAll("cameras") : run.cameraPaths) {
    inputs.cameras.push_back(ReadCameraOrThrow(path));
  }
  for (const SubpixelMatch& m : run.matches) {
    inputs.tracks.push_back({{0, m.x[0], m.y[0]}, {1, m.x[1], m.y[1]}, {2, m.x[2], m.y[2]}});
  }
}

// A finished 'tracks' job: its tracks.txt, with the views of the sequence list it ran on (the one its
// report names unless given).
void ReadTracks(const Options& options, ExportInputs& inputs) {
  if (options.Given("images") || options.Given("cameras")) {
    throw UsageError("--images and --cameras go with the folder of 'run'; for tracks the sequence list names the views");
  }
  const std::string listPath = options.Given("list") ? options.Get("list") : RecordedSequenceList(inputs.folder);
  if (listPath.empty()) {
    throw UsageError(inputs.folder + " holds tracks and its report names no sequence list: give it as --list SEQ.txt");
  }
  FileResult<std::vector<SequenceView>> list = ReadSequenceList(listPath);
  if (!list.Ok()) {
    throw InputError(list.error + (options.Given("list") ? "" : " (the sequence list " + inputs.folder +
                                                                    "/report.json names; give it as --list SEQ.txt)"));
  }
  FileResult<std::vector<ObservedTrack>> tracks = ReadTracksText(inputs.folder + "/tracks.txt");
  if (!tracks.Ok()) throw InputError(tracks.error);
  inputs.what = "tracks";
  inputs.tracks = std::move(tracks.value);
  for (const SequenceView& view : list.value) {
    inputs.imagePaths.push_back(view.image);
    inputs.cameras.push_back(ReadCameraOrThrow(view.camera));
  }
  for (const ObservedTrack& track : inputs.tracks) {
    for (const Observation& o : track) {
      if (o.view >= static_cast<int>(list.value.size())) {
        throw InputError(inputs.folder + "/tracks.txt: a track reaches view " + std::to_string(o.view) + ", but " +
                         listPath + " lists " + std::to_string(list.value.size()) + " views");
      }
      inputs.subpixel = inputs.subpixel || o.x != std::floor(o.x) || o.y != std::floor(o.y);
    }
  }
}

ExportInputs ReadInputs(const Options& options) {
  ExportInputs inputs;
  inputs.folder = options.Get("from");
  if (fs::exists(fs::path(inputs.folder) / "tracks.txt")) {
    ReadTracks(options, inputs);
  } else {
    ReadRun(options, inputs);
  }
  // Only the sizes are needed: the headers give them without decoding a pixel.
  for (const std::string& path : inputs.imagePaths) {
    std::string error;
    const std::optional<ImageFileHeader> header = ReadImageFileHeader(path, &error);
    if (!header) throw InputError(error);
    inputs.sizes.push_back({header->width, header->height});
  }
  // Every point must lie on its image (sub-pixel positions may reach half a pixel past the last centre).
  for (size_t t = 0; t < inputs.tracks.size(); ++t) {
    for (const Observation& o : inputs.tracks[t]) {
      const auto view = static_cast<size_t>(o.view);
      const ImageSize size = inputs.sizes[view];
      if (!(o.x >= -0.5 && o.y >= -0.5 && o.x <= size.width - 0.5 && o.y <= size.height - 0.5)) {
        throw InputError(inputs.imagePaths[view] + ": record " + std::to_string(t + 1) + " of the " + inputs.what + " of " +
                         inputs.folder + " lies outside this image (" + std::to_string(size.width) + " x " +
                         std::to_string(size.height) + "): the images do not belong to it");
      }
    }
  }
  return inputs;
}

// The triangulated point of every track (nothing where it cannot be triangulated or lies at infinity).
// Throws when the cameras plainly belong to other images.
std::vector<std::optional<TriangulatedPoint>> TriangulateAll(const ExportInputs& inputs) {
  std::vector<std::optional<TriangulatedPoint>> points;
  std::vector<double> errors;
  for (const ObservedTrack& track : inputs.tracks) {
    std::optional<TriangulatedPoint> point = TriangulateTrack(track, inputs.cameras);
    if (point && !point->finite) point.reset();
    errors.push_back(point ? point->rms : HUGE_VAL);
    points.push_back(std::move(point));
  }
  if (!errors.empty()) {
    std::nth_element(errors.begin(), errors.begin() + errors.size() / 2, errors.end());
    const double median = errors[errors.size() / 2];
    if (!(median <= kCameraFitTolerance)) {
      char text[64];
      std::snprintf(text, sizeof text, "%.3g", median);
      throw InputError("the cameras do not fit the " + inputs.what + " of " + inputs.folder + ": their median "
                       "reprojection error is " + text + " px (more than " + std::to_string(int(kCameraFitTolerance)) +
                       " px)");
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

int ExportColmap(const ExportInputs& inputs, const std::string& out, bool overwrite) {
  const fs::path databasePath = fs::path(out) / "database.db", modelPath = fs::path(out) / "sparse";
  if (fs::exists(databasePath) && !overwrite) {
    throw InputError(databasePath.string() + ": a database is there already (give --overwrite to replace it)");
  }
  const size_t viewCount = inputs.imagePaths.size();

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
    database.images.push_back({name, static_cast<int>(v + 1), layout.keypoints[v]});
  }
  for (const auto& [views, matches] : layout.pairs) {
    const auto [a, b] = views;
    ColmapImagePair pair;
    pair.imageId1 = a + 1;
    pair.imageId2 = b + 1;
    pair.matches = matches;
    pair.config = metric ? ColmapTwoViewConfig::kCalibrated : ColmapTwoViewConfig::kUncalibrated;
    if (!inputs.cameras.empty()) {
      const auto F = FundamentalFromCameras(inputs.cameras[static_cast<size_t>(a)], inputs.cameras[static_cast<size_t>(b)]);
      if (F) pair.F = ToColmapConvention(*F);
    } else if (a == 0 && b == 1 && !inputs.fundamentalPath.empty()) {
      FileResult<FundamentalMatrix> F = ReadFundamentalMatrixFile(inputs.fundamentalPath);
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
    for (size_t v = 0; v < viewCount; ++v) {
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

  std::cout << "Exported " << inputs.tracks.size() << " " << inputs.what << " of " << inputs.folder << " ("
            << (inputs.subpixel ? "sub-pixel" : "whole-pixel") << " positions) to " << out << ":\n"
            << "  database.db: " << viewCount << " images, " << layout.pairs.size() << " image pairs\n";
  if (metric) {
    std::cout << "  sparse/: cameras.txt images.txt points3D.txt (the known poses)\n"
              << "Triangulate with the poses held fixed:\n"
              << "  colmap point_triangulator --database_path " << databasePath.string()
              << " --image_path " << imageRoot.string() << " --input_path " << modelPath.string()
              << " --output_path MODEL\n";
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
  const std::vector<std::optional<TriangulatedPoint>> points = TriangulateAll(inputs);
  PointCloud cloud;
  cloud.properties = {{"views", true, {}}, {"error", false, {}}};
  size_t failed = 0;
  for (size_t t = 0; t < points.size(); ++t) {
    if (!points[t]) {
      ++failed;
      continue;
    }
    cloud.positions.push_back({points[t]->X[0], points[t]->X[1], points[t]->X[2]});
    cloud.properties[0].values.push_back(static_cast<double>(inputs.tracks[t].size()));
    cloud.properties[1].values.push_back(points[t]->rms);
  }
  MakeFolderOrThrow(out);
  std::string error;
  const std::string path = (fs::path(out) / "points.ply").string();
  if (!WritePointCloudPly(path, cloud, &error)) throw InputError(error);
  std::cout << "Wrote " << cloud.positions.size() << " points to " << path << " (x y z, views, error = RMS "
            << "reprojection error in px)";
  if (failed > 0) std::cout << "; " << failed << " " << inputs.what << " could not be triangulated";
  std::cout << "\n";
  return 0;
}

int RunExport(const std::vector<std::string>& args) {
  Options options(
      "tessaly-cli export --format colmap|ply --from DIR --out OUT [--overwrite]\n"
      "       [--images A B C] [--cameras P1 P2 P3] (a run's folder) | [--list SEQ.txt] (a tracks folder)",
      "Writes the matches of a finished run (the folder of 'tessaly-cli run'), or the tracks of a finished\n"
      "'tessaly-cli tracks' (with the sequence list it ran on), for reconstruction tools.\n"
      "colmap: OUT/database.db in COLMAP's schema (cameras, images, keypoints, matches and two-view\n"
      "geometries, keypoints with the top-left pixel centre at (0.5, 0.5)) and, when every camera is a\n"
      "pinhole K [R | t] without skew, OUT/sparse/ with the known poses as a text model, ready for\n"
      "'colmap point_triangulator'. ply: OUT/points.ply, each match or track triangulated from its\n"
      "views, with its RMS reprojection error. Sub-pixel positions (matches-subpixel.txt) are used when\n"
      "the run wrote them. A run's images and cameras, and a tracks job's sequence list, are those its\n"
      "report names unless given here.");
  options.Value("format", "NAME", "colmap or ply")
      .Value("from", "DIR", "the output folder of a finished run or tracks job")
      .Value("out", "DIR", "folder for the export (created if missing)")
      .Value("images", "FILE", "a run's three images, in place of those its report names", "", 3)
      .Value("cameras", "P", "a run's three cameras, in place of those its report names", "", 3)
      .Value("list", "SEQ.txt", "the sequence list a tracks folder was made from (default: the one its report names)")
      .Flag("overwrite", "replace the database and model of an earlier export in OUT");
  if (!options.Parse(args)) return 0;
  const std::string format = options.Get("format"), out = options.Get("out");
  if (format != "colmap" && format != "ply") throw UsageError("--format must be colmap or ply, not '" + format + "'");

  const ExportInputs inputs = ReadInputs(options);
  if (format == "ply") return ExportPly(inputs, out);
  if (!inputs.cameras.empty()) TriangulateAll(inputs);  // refuses cameras of other images
  return ExportColmap(inputs, out, options.Given("overwrite"));
}

const CommandRegistrar registrar({"export", "write a run's matches or a sequence's tracks for COLMAP, or as PLY points",
                                  RunExport});

}  // namespace
}  // namespace tessaly::cli
