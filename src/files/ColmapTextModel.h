#pragma once
// COLMAP's text model (cameras.txt, images.txt, points3D.txt) for cameras with known poses and no
// points yet, the input of COLMAP's point_triangulator.

#include <array>
#include <string>
#include <vector>

namespace tessaly {

struct ColmapPinholeCamera {
  int width = 0;
  int height = 0;
  double fx = 0, fy = 0, cx = 0, cy = 0;  // in COLMAP's convention (top-left pixel centre at 0.5, 0.5)
};

struct ColmapPosedImage {
  std::string name;               // as in the database
  std::array<double, 4> q{};      // world-to-camera rotation, unit quaternion (w, x, y, z)
  std::array<double, 3> t{};      // world-to-camera translation
};

// The names of the three files, in the order they are written.
extern const char* const kColmapTextModelFiles[3];

// Writes the three files into folder (which must exist); image k and camera k get id k + 1. Each file
// goes through a temporary name, so a failed write leaves no partial file under its own name.
[[nodiscard]] bool WriteColmapTextModel(const std::string& folder, const std::vector<ColmapPinholeCamera>& cameras,
                                        const std::vector<ColmapPosedImage>& images, std::string* error);

}  // namespace tessaly
