#pragma once
// A 3 x 4 projection matrix taken apart into intrinsics and a pose, P ~ K [R | t], for the tools that
// keep cameras in that form. Pixel convention of the tool: the centre of pixel (i, j) is at (i, j).

#include <array>
#include <optional>
#include <string>

#include "files/GeometryFiles.h"

namespace tessaly {

struct CameraIntrinsics {
  double fx = 0, fy = 0;  // focal lengths in pixels, both positive
  double cx = 0, cy = 0;  // principal point
  double skew = 0;        // K(0, 1)
};

struct DecomposedCamera {
  CameraIntrinsics K;
  std::array<double, 9> R{};   // world to camera, row-major, a proper rotation (det +1)
  std::array<double, 3> t{};   // world to camera translation: x_cam = R X + t
};

// Always succeeds for a camera whose left 3 x 3 block is invertible (nothing otherwise): the overall
// sign and scale of P are chosen so that K has a positive diagonal with K(2, 2) = 1 and det R = +1.
std::optional<DecomposedCamera> DecomposeCamera(const ProjectionMatrix& P);

// True when the camera is a pinhole without skew to within `tolerance` pixels: dropping the skew moves
// no pixel of an image of that height by more. Otherwise false, with the reason in why.
bool IsPinholeWithoutSkew(const DecomposedCamera& camera, int height, double tolerance, std::string* why);

// The unit quaternion (w, x, y, z) of a rotation matrix, with w >= 0.
std::array<double, 4> RotationToQuaternion(const std::array<double, 9>& R);
// The rotation of a quaternion (w, x, y, z) of any non-zero length (nothing for zero).
std::optional<std::array<double, 9>> QuaternionToRotation(const std::array<double, 4>& q);

// P = K [R | t], the inverse of DecomposeCamera.
ProjectionMatrix ComposeCamera(const DecomposedCamera& camera);

}  // namespace tessaly
