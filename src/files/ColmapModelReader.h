#pragma once
// A COLMAP sparse model read back: its cameras (intrinsics) and its registered images (poses), from the
// binary files (cameras.bin, images.bin) or, where those are absent, the text files (cameras.txt,
// images.txt), as COLMAP itself chooses. The 3-D points and the images' 2-D points are not kept.

#include <array>
#include <string>
#include <vector>

#include "files/FileResult.h"

namespace tessaly {

struct ColmapModelCamera {
  long long id = 0;
  std::string model;            // COLMAP's name: SIMPLE_PINHOLE, PINHOLE, SIMPLE_RADIAL, OPENCV, ...
  long long width = 0, height = 0;
  std::vector<double> params;   // in COLMAP's order and pixel convention (top-left pixel centre at 0.5, 0.5)
};

struct ColmapModelImage {
  long long id = 0;
  std::array<double, 4> q{};    // world-to-camera rotation (w, x, y, z), as stored
  std::array<double, 3> t{};    // world-to-camera translation
  long long cameraId = 0;
  std::string name;             // relative to the images folder of the reconstruction
};

struct ColmapModel {
  std::vector<ColmapModelCamera> cameras;
  std::vector<ColmapModelImage> images;  // in the file's order
  bool binary = false;
};

// The error names the file and what is wrong: a missing file, an unknown camera model, a count or a
// record the file does not hold (or bytes after the records a binary count announces), a number that
// is not finite, a text image without its line of 2-D points, an image name that is empty, repeated or
// leaves the images folder ('..', an absolute path), an image whose camera is not listed. Ids are
// COLMAP's unsigned 32-bit numbers.
FileResult<ColmapModel> ReadColmapModel(const std::string& folder);

// The two files alone (cameras.bin or .txt, images.bin or .txt), without the checks across them.
FileResult<std::vector<ColmapModelCamera>> ReadColmapCameras(const std::string& path, bool binary);
FileResult<std::vector<ColmapModelImage>> ReadColmapImages(const std::string& path, bool binary);

// The intrinsics of a camera whose model a pinhole matrix holds exactly (SIMPLE_PINHOLE, PINHOLE, and the
// radial and OpenCV models with every distortion parameter 0), in COLMAP's pixel convention; false
// otherwise, with the reason in why.
struct ColmapPinhole {
  double fx = 0, fy = 0, cx = 0, cy = 0;
};
bool ColmapPinholeIntrinsics(const ColmapModelCamera& camera, ColmapPinhole& pinhole, std::string* why);

}  // namespace tessaly
