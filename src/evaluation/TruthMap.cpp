/*
 * Keeps the true positions of image-1 pixels in the two other images, and saves and loads them as
 * PNG. Set stores positions as 16-bit fixed-point values and Get turns them back; GetAt and
 * KnownCount go through Get, so a single test decides whether a pixel has truth. The four planes
 * lie one under another in memory just as in the file, so Write needs no rearranging and Read
 * copies row by row.
 */
#include "evaluation/TruthMap.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include <opencv2/imgcodecs.hpp>  // the read flags

#include "files/AtomicFile.h"
#include "imaging/ImageCodecs.h"
#include "imaging/ImageFileHeader.h"

namespace tessaly {

namespace {

// Rounds to the nearest 1/32 pixel: 10.3 gives 329.6, stored as 330, which reads back as 10.3125.
// The upper clamp stops at 65534 so that no position can turn into the 65535 that marks missing
// truth.
unsigned short Encode(double coordinate) {
  const double scaled = std::floor(coordinate * TruthMap::kUnitsPerPixel + 0.5);
  return static_cast<unsigned short>(std::min(std::max(scaled, 0.0), 65534.0));
}

}  // namespace

TruthMap::TruthMap(int width, int height)
    : m_width(width), m_height(height), m_values(static_cast<size_t>(width) * height * 4, kUnknown) {}

// x and y must lie inside the map; unlike Get, this does not check them.
void TruthMap::Set(int x, int y, ImagePoint inImage2, ImagePoint inImage3) {
  Value(0, x, y) = Encode(inImage2.x);
  Value(1, x, y) = Encode(inImage2.y);
  Value(2, x, y) = Encode(inImage3.x);
  Value(3, x, y) = Encode(inImage3.y);
}

bool TruthMap::Get(int x, int y, ImagePoint& inImage2, ImagePoint& inImage3) const {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return false;
  unsigned short v[4];
  for (int plane = 0; plane < 4; ++plane) {
    v[plane] = Value(plane, x, y);
    // One unknown plane is enough to refuse the pixel, and the outputs are written only after all
    // four pass, so a false result leaves them untouched.
    if (v[plane] == kUnknown) return false;
  }
  inImage2 = {v[0] / kUnitsPerPixel, v[1] / kUnitsPerPixel};
  inImage3 = {v[2] / kUnitsPerPixel, v[3] / kUnitsPerPixel};
  return true;
}

bool TruthMap::GetAt(double x, double y, ImagePoint& inImage2, ImagePoint& inImage3) const {
  // Written as a negated test so that NaN is refused too, before the casts to int.
  if (!(x > -1 && y > -1 && x < m_width && y < m_height)) return false;
  const int left = static_cast<int>(std::floor(x)), top = static_cast<int>(std::floor(y));
  const double fx = x - left, fy = y - top;
  ImagePoint p2[4], p3[4];
  bool all = true;
  // k runs over top-left, top-right, bottom-left, bottom-right. In the last column or row a
  // neighbour falls outside, Get fails and the nearest pixel is used below.
  for (int k = 0; k < 4 && all; ++k) all = Get(left + k % 2, top + k / 2, p2[k], p3[k]);
  if (all) {
    // Displacements from the image-1 pixel; a spread above a pixel means the four straddle an edge.
    double low[4] = {1e300, 1e300, 1e300, 1e300}, high[4] = {-1e300, -1e300, -1e300, -1e300};
    for (int k = 0; k < 4; ++k) {
      // Raw positions differ even under a plain shift: pixels 10 and 11 seen at 110 and 111 both
      // have displacement 100.
      const double d[4] = {p2[k].x - (left + k % 2), p2[k].y - (top + k / 2), p3[k].x - (left + k % 2),
                           p3[k].y - (top + k / 2)};
      for (int c = 0; c < 4; ++c) low[c] = std::min(low[c], d[c]), high[c] = std::max(high[c], d[c]);
    }
    for (int c = 0; c < 4; ++c) all = all && high[c] - low[c] <= 1.0;
  }
  if (!all) return Get(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), inImage2, inImage3);
  // Same order as k; fx = 0.25 and fy = 0.5 give 0.375, 0.125, 0.375, 0.125, which sum to 1.
  const double w[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
  inImage2 = inImage3 = {0, 0};
  for (int k = 0; k < 4; ++k) {
    inImage2.x += w[k] * p2[k].x;
    inImage2.y += w[k] * p2[k].y;
    inImage3.x += w[k] * p3[k].x;
    inImage3.y += w[k] * p3[k].y;
  }
  return true;
}

int TruthMap::KnownCount() const {
  int count = 0;
  ImagePoint a, b;
  for (int y = 0; y < m_height; ++y) {
    for (int x = 0; x < m_width; ++x) count += Get(x, y, a, b) ? 1 : 0;
  }
  return count;
}

bool TruthMap::Write(const std::string& path, std::string* error) const {
  // The matrix borrows m_values without copying, so the map must stay alive and unchanged while it
  // is encoded.
  const cv::Mat planes(4 * m_height, m_width, CV_16U, const_cast<unsigned short*>(m_values.data()));
  std::vector<unsigned char> bytes;
  if (!EncodeImage(".png", planes, bytes)) {
    if (error) *error = path + ": cannot encode the ground truth as PNG";
    return false;
  }
  return WriteFileAtomically(path, std::string(bytes.begin(), bytes.end()), error);
}

FileResult<TruthMap> TruthMap::Read(const std::string& path) {
  FileResult<TruthMap> result;
  if (!std::ifstream(path, std::ios::binary)) {
    result.error = path + ": cannot open the ground truth";
    return result;
  }
  // Only a PNG reaches the decoders: a file of any other format, whatever its name, is not a map.
  const std::optional<ImageFileHeader> header = ReadImageFileHeader(path);
  if (!header || header->format != "PNG") {
    result.error = path + ": not a ground truth map (expected a 16-bit gray PNG four image heights tall)";
    return result;
  }
  // Without the unchanged flag OpenCV would convert to 8-bit colour and lose the coordinates.
  const cv::Mat planes = ReadImageWithLibrary(path, header->format, header->cutShort, cv::IMREAD_UNCHANGED);
  if (planes.empty()) {
    result.error = path + ": cannot read the ground truth (missing, or not an image)";
    return result;
  }
  if (planes.type() != CV_16UC1 || planes.rows % 4 != 0 || planes.rows == 0) {
    result.error = path + ": not a ground truth map (expected a 16-bit gray PNG four image heights tall)";
    return result;
  }
  TruthMap map(planes.cols, planes.rows / 4);
  for (int row = 0; row < planes.rows; ++row) {
    const unsigned short* source = planes.ptr<unsigned short>(row);
    // Copied by row because a matrix may pad its rows, while m_values has no gaps.
    std::copy(source, source + planes.cols, map.m_values.begin() + static_cast<std::ptrdiff_t>(row) * planes.cols);
  }
  result.value = std::move(map);
  return result;
}

}  // namespace tessaly
