#pragma once
// A small synthetic three-view scene with known cameras, for trying the tool on data whose answer is
// known: a textured ground and back wall, a few boxes and tilted panels, ray-cast through three pinhole
// cameras about 4 degrees apart at 5 units from the scene.
//
// Determinism: the layout comes from std::mt19937 (whose output sequence is fixed by the C++ standard)
// through a hand-written uniform draw, and textures and noise from an integer hash. Rendering uses only
// + - * / sqrt and floor on doubles, whose IEEE results do not depend on the library, so the pixels and
// the truth are the same on every machine.

#include <array>
#include <cstdint>
#include <vector>

#include "evaluation/ProjectiveGeometry.h"
#include "evaluation/TruthMap.h"
#include "imaging/ImageBuffer.h"

namespace tessaly {

struct Vec3 {
  double x = 0, y = 0, z = 0;
};

struct PinholeCamera {
  double focal = 1;
  double cx = 0, cy = 0;       // principal point; pixel centres are at whole numbers
  Vec3 centre;
  std::array<Vec3, 3> axes{};  // image right, image down and viewing direction, in world coordinates

  ProjectionMatrix Matrix() const;  // K [R | -R C]
  Vec3 Ray(double u, double v) const;  // direction through image point (u, v), not normalised
  // False for a point behind the camera.
  bool ProjectPoint(const Vec3& point, ImagePoint& image) const;
};

class SyntheticScene {
 public:
  explicit SyntheticScene(std::uint32_t seed);

  // The three cameras for images of the given size; the focal length scales with the width.
  std::array<PinholeCamera, 3> Cameras(int width, int height) const;

  // The nearest surface along origin + t direction with t > 0: its t and its gray level (0 .. 255).
  bool Trace(const Vec3& origin, const Vec3& direction, double& t, double& gray) const;

  // Image `view` (0, 1, 2) rendered with 4 x 4 samples per pixel and a little sensor noise.
  GrayImage Render(const PinholeCamera& camera, int width, int height, int view) const;

  // The true image-2 and image-3 position of every image-1 pixel centre that all three cameras see.
  TruthMap ComputeTruth(const std::array<PinholeCamera, 3>& cameras, int width, int height) const;

 private:
  struct Rectangle {
    Vec3 centre, u, v, normal;  // u, v unit in-plane axes; normal = u x v
    double halfU = 0, halfV = 0;
    std::uint32_t id = 0;
    double shade = 1;  // lighting of the face
  };
  struct Object {  // a group of faces with a bounding sphere for quick rejection
    Vec3 centre;
    double radius = 0;
    std::vector<Rectangle> faces;
  };

  double Texture(std::uint32_t surface, double a, double b) const;
  void AddBox(std::uint32_t& nextId, const Vec3& centre, const Vec3& half, double cosine, double sine);
  void AddPanel(std::uint32_t& nextId, const Vec3& centre, const Vec3& u, const Vec3& v, double halfU,
                double halfV);
  static double Shade(const Vec3& normal);

  std::uint32_t m_seed;
  std::vector<Object> m_objects;
};

}  // namespace tessaly
