/*
 * Turns each image of a COLMAP model into a named projection matrix. The images are taken in the
 * order of their names, each is joined to its camera by id, and the intrinsics, rotation and
 * translation are then multiplied together by ComposeCamera. The first image that fails ends the
 * whole conversion with an empty list, so the result is never partial. A model without images also
 * gives an empty list, but leaves error untouched.
 */
#include "evaluation/ColmapCameras.h"

#include <algorithm>
#include <cmath>

#include "evaluation/CameraDecomposition.h"

namespace tessaly {

std::vector<ColmapPosedView> ColmapViews(const ColmapModel& model, std::string* error, bool* distorted) {
  std::vector<ColmapModelImage> images = model.images;
  std::sort(images.begin(), images.end(),
            [](const ColmapModelImage& a, const ColmapModelImage& b) { return a.name < b.name; });
  std::vector<ColmapPosedView> views;
  for (const ColmapModelImage& image : images) {
    const auto camera = std::find_if(model.cameras.begin(), model.cameras.end(),
                                     [&](const ColmapModelCamera& c) { return c.id == image.cameraId; });
    if (camera == model.cameras.end()) {
      if (error) *error = "image " + image.name + " has camera " + std::to_string(image.cameraId) + ", which the model does not list";
      return {};
    }
    ColmapPinhole pinhole;
    std::string why;
    if (!ColmapPinholeIntrinsics(*camera, pinhole, &why)) {
      if (error) *error = why + " (image " + image.name + ")";
      // Only this failure sets the flag, and nothing here clears it, so the caller has to start it
      // at false.
      if (distorted) *distorted = true;
      return {};
    }
    const std::optional<std::array<double, 9>> R = QuaternionToRotation(image.q);
    if (!R) {
      if (error) *error = "image " + image.name + " has a zero rotation quaternion";
      return {};
    }
    DecomposedCamera posed;
    // The half pixel is the shift between the two pixel conventions: cx = 320.5 becomes 320.
    posed.K = {pinhole.fx, pinhole.fy, pinhole.cx - 0.5, pinhole.cy - 0.5, 0};
    posed.R = *R;
    posed.t = image.t;
    const ProjectionMatrix P = ComposeCamera(posed);
    // Finite values can still overflow in K [R | t] (a focal length or a translation near 1e308).
    if (!std::all_of(P.begin(), P.end(), [](double value) { return std::isfinite(value); })) {
      if (error) *error = "image " + image.name + ": its camera matrix overflows (a focal length or translation too large)";
      return {};
    }
    views.push_back({image.name, P});
  }
  return views;
}

}  // namespace tessaly
