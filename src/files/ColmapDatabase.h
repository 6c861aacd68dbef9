#pragma once
// COLMAP's feature database (the schema of COLMAP 3.8): cameras, images, keypoints, matches and the
// two-view geometries with their inlier matches, so that COLMAP triangulates or reconstructs from this
// tool's correspondences. Keypoints are in COLMAP's pixel convention (the centre of the top-left pixel
// at (0.5, 0.5)); converting from the tool's convention is the caller's job.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tessaly {

// COLMAP's camera model numbers and two-view configurations used here.
enum class ColmapCameraModel { kSimplePinhole = 0, kPinhole = 1 };
enum class ColmapTwoViewConfig { kCalibrated = 2, kUncalibrated = 3 };

struct ColmapCamera {
  ColmapCameraModel model = ColmapCameraModel::kPinhole;
  int width = 0;
  int height = 0;
  std::vector<double> params;  // SIMPLE_PINHOLE: f cx cy; PINHOLE: fx fy cx cy
  bool priorFocalLength = false;
};

struct ColmapImage {
  std::string name;  // relative to the folder COLMAP is given as --image_path
  int cameraId = 0;  // 1-based index into the cameras
  std::vector<std::array<float, 2>> keypoints;
};

struct ColmapImagePair {
  int imageId1 = 0;  // 1-based; any order, the writer orders each pair as COLMAP does
  int imageId2 = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> matches;  // keypoint indices in image 1, image 2
  ColmapTwoViewConfig config = ColmapTwoViewConfig::kUncalibrated;
  std::array<double, 9> F{};  // x2' F x1 = 0 in COLMAP's convention, row-major; zero when unknown
};

struct ColmapDatabase {
  std::vector<ColmapCamera> cameras;  // camera k gets id k + 1
  std::vector<ColmapImage> images;    // image k gets id k + 1
  std::vector<ColmapImagePair> pairs;  // each match list goes to both the matches and the inlier matches
};

// COLMAP's identifier of an image pair, smaller image id first.
std::int64_t ColmapPairId(int imageId1, int imageId2);

// Creates a new database at path, written as WriteFileAtomically writes (a file there is replaced only
// when the whole database was written; a symbolic link is followed to the file it names). Returns
// false with the reason otherwise.
[[nodiscard]] bool WriteColmapDatabase(const std::string& path, const ColmapDatabase& database, std::string* error);

}  // namespace tessaly
