/*
 * Builds the three text files of a COLMAP model in memory, then writes them one after the other.
 * Cameras and images are matched by position: the image at index k refers to camera k + 1, so both
 * lists need the same order and there must be a camera for each image. The point list is a header
 * alone.
 */
#include "files/ColmapTextModel.h"

#include "files/AtomicFile.h"
#include "files/DecimalText.h"

namespace tessaly {

namespace {

// Each number brings its own leading blank, so the result goes straight after the field before it:
// 1 and 0.5 give ' 1 0.5'.
std::string Numbers(std::initializer_list<double> values) {
  std::string text;
  for (double value : values) text += " " + ShortestDecimal(value);
  return text;
}

}  // namespace

const char* const kColmapTextModelFiles[3] = {"cameras.txt", "images.txt", "points3D.txt"};

bool WriteColmapTextModel(const std::string& folder, const std::vector<ColmapPinholeCamera>& cameras,
                          const std::vector<ColmapPosedImage>& images, std::string* error) {
  std::string cameraText = "# Camera list with one line of data per camera:\n"
                           "#   CAMERA_ID, MODEL, WIDTH, HEIGHT, PARAMS[]\n"
                           "# Number of cameras: " + std::to_string(cameras.size()) + "\n";
  for (size_t k = 0; k < cameras.size(); ++k) {
    const ColmapPinholeCamera& c = cameras[k];
    cameraText += std::to_string(k + 1) + " PINHOLE " + std::to_string(c.width) + " " + std::to_string(c.height) +
                  Numbers({c.fx, c.fy, c.cx, c.cy}) + "\n";
  }
  // Every image line is followed by its line of 2-D points, empty here: COLMAP reads the lines in pairs.
  std::string imageText = "# Image list with two lines of data per image:\n"
                          "#   IMAGE_ID, QW, QX, QY, QZ, TX, TY, TZ, CAMERA_ID, NAME\n"
                          "#   POINTS2D[] as (X, Y, POINT3D_ID)\n"
                          "# Number of images: " + std::to_string(images.size()) + "\n";
  for (size_t k = 0; k < images.size(); ++k) {
    const ColmapPosedImage& i = images[k];
    // For k = 0 the line starts with image id 1 and ends with camera id 1 and the name, which is
    // written unchanged.
    imageText += std::to_string(k + 1) + Numbers({i.q[0], i.q[1], i.q[2], i.q[3], i.t[0], i.t[1], i.t[2]}) + " " +
                 std::to_string(k + 1) + " " + i.name + "\n\n";
  }
  const std::string pointText = "# 3D point list with one line of data per point:\n"
                                "#   POINT3D_ID, X, Y, Z, R, G, B, ERROR, TRACK[] as (IMAGE_ID, POINT2D_IDX)\n"
                                "# Number of points: 0\n";
  // Stops at the first failure, so error tells of that file; those written before it stay in the
  // folder.
  return WriteFileAtomically(folder + "/" + kColmapTextModelFiles[0], cameraText, error) &&
         WriteFileAtomically(folder + "/" + kColmapTextModelFiles[1], imageText, error) &&
         WriteFileAtomically(folder + "/" + kColmapTextModelFiles[2], pointText, error);
}

}  // namespace tessaly
