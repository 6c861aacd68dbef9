// COLMAP's model files on any bytes: the first byte picks cameras or images, binary or text, the rest
// is the file. Besides not failing, what is read holds: every camera has its model's parameters and
// they are finite, every pose is finite, ids are unsigned 32-bit numbers, image names are unique and
// stay inside the images folder, and the intrinsics taken for a camera matrix are positive.

#include <cmath>
#include <cstdint>
#include <set>
#include <string>

#include "MemoryFile.h"
#include "files/ColmapModelReader.h"

namespace {

// Not empty, not absolute, and no part of it "..", told apart at '/' and '\\'.
bool StaysInside(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
  const std::string parts = "/" + name + "/";
  for (const char* up : {"/../", "\\..\\", "/..\\", "\\../"}) {
    if (parts.find(up) != std::string::npos) return false;
  }
  return ("\\" + name + "\\").find("\\..\\") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  using namespace tessaly;
  using namespace tessaly::fuzz;
  if (size == 0) return 0;
  const bool images = data[0] & 1, binary = data[0] & 2;
  const MemoryFile file(data + 1, size - 1);
  if (images) {
    const auto read = ReadColmapImages(file.Path(), binary);
    if (!read.Ok()) return 0;
    std::set<std::string> names;
    for (const ColmapModelImage& image : read.value) {
      for (double v : image.q) Require(std::isfinite(v), "a quaternion that is not finite");
      for (double v : image.t) Require(std::isfinite(v), "a translation that is not finite");
      Require(image.id >= 0 && image.id <= 0xFFFFFFFFLL && image.cameraId >= 0 && image.cameraId <= 0xFFFFFFFFLL,
              "an id outside COLMAP's unsigned 32 bits");
      Require(StaysInside(image.name), "an image name that leaves the images folder");
      Require(names.insert(image.name).second, "two images of one name");
    }
    return 0;
  }
  const auto read = ReadColmapCameras(file.Path(), binary);
  if (!read.Ok()) return 0;
  for (const ColmapModelCamera& camera : read.value) {
    Require(camera.id >= 0 && camera.id <= 0xFFFFFFFFLL, "a camera id outside COLMAP's unsigned 32 bits");
    for (double v : camera.params) Require(std::isfinite(v), "a camera parameter that is not finite");
    ColmapPinhole pinhole;
    if (ColmapPinholeIntrinsics(camera, pinhole, nullptr)) {
      Require(pinhole.fx > 0 && pinhole.fy > 0 && std::isfinite(pinhole.cx) && std::isfinite(pinhole.cy),
              "pinhole intrinsics that are not sound");
    }
  }
  return 0;
}
