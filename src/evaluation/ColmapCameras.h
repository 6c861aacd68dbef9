#pragma once
// The camera matrices of a COLMAP model's registered images, in this tool's pixel convention (the centre
// of the top-left pixel at (0, 0), where COLMAP puts it at (0.5, 0.5)).

#include <string>
#include <vector>

#include "files/ColmapModelReader.h"
#include "files/GeometryFiles.h"

namespace tessaly {

struct ColmapPosedView {
  std::string name;    // as in the model: relative to its images folder
  ProjectionMatrix P;  // K [R | t]
};

// Every registered image, in the order of the names. Nothing (the reason in error) when a camera holds
// what no camera matrix does (lens distortion, a fisheye model: then `distorted` is set, and COLMAP's
// undistortion is the way out) or a rotation is zero.
std::vector<ColmapPosedView> ColmapViews(const ColmapModel& model, std::string* error, bool* distorted = nullptr);

}  // namespace tessaly
