#pragma once
// A small three-view scene written to a temporary folder: a textured plane seen by three cameras that
// differ by shifts, so that image k is the same texture moved by a few pixels. Its projection
// matrices, F and T files go beside the images.

#include <array>
#include <string>

#include "support/TestData.h"

namespace tessaly::ui::test {

struct TestScene {
  std::array<std::string, 3> images;   // .png files
  std::array<std::string, 3> cameras;  // .P files
  std::array<GrayImage, 3> pictures;   // what the files hold
};

// Image k shows the texture from (offsetX[k], offsetY[k]); a point at (u, v) in image 1 lies at
// (u + offsetX[0] - offsetX[k], v + offsetY[0] - offsetY[k]) in image k.
constexpr int kOffsetX[3] = {20, 26, 23};
constexpr int kOffsetY[3] = {20, 22, 26};

inline TestScene WriteTestScene(const tessaly::test::TempDir& dir, int width = 160, int height = 120) {
  const GrayImage texture = tessaly::test::MakeTexture(width + 40, height + 40, 7);
  TestScene scene;
  const double f = 500;  // focal length equal to the plane's depth: one unit of x is one pixel
  for (int k = 0; k < 3; ++k) {
    GrayImage image(width, height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) image.At(x, y) = texture.At(x + kOffsetX[k], y + kOffsetY[k]);
    }
    scene.pictures[k] = image;
    scene.images[k] = dir.File("view" + std::to_string(k + 1) + ".png");
    tessaly::test::SaveGray(image, scene.images[k]);
    const double cx = kOffsetX[k] - kOffsetX[0], cy = kOffsetY[k] - kOffsetY[0];
    scene.cameras[k] = dir.File("view" + std::to_string(k + 1) + ".P");
    tessaly::test::WriteText(scene.cameras[k], std::to_string(f) + " 0 0 " + std::to_string(-f * cx) + "\n0 " +
                                                   std::to_string(f) + " 0 " + std::to_string(-f * cy) +
                                                   "\n0 0 1 0\n");
  }
  return scene;
}

}  // namespace tessaly::ui::test

#include <memory>

#include "files/GeometryFiles.h"
#include "imaging/LoadGrayImage.h"
#include "workspace/ImageTriplet.h"

namespace tessaly::ui::test {

// The workspace the dialog should arrive at, driven directly: the scene's images loaded from their
// files and the geometry derived from its cameras.
inline std::unique_ptr<ImageTriplet> MakeReferenceWorkspace(const TestScene& scene) {
  auto workspace = std::make_unique<ImageTriplet>();
  for (int k = 0; k < 3; ++k) workspace->SetImage(k, *LoadGrayImage(scene.images[k]));
  const Geometry geometry = DeriveGeometry(ReadProjectionMatrixFile(scene.cameras[0]).value,
                                           ReadProjectionMatrixFile(scene.cameras[1]).value,
                                           ReadProjectionMatrixFile(scene.cameras[2]).value)
                                .value;
  workspace->SetGeometry(geometry.T.data(), geometry.F.data());
  return workspace;
}

}  // namespace tessaly::ui::test
