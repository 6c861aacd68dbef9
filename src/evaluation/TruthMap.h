#pragma once
// The ground truth of a synthetic scene: for every pixel of image 1 whose scene point all three views
// see, its true position in images 2 and 3.
//
// File form (truth.png): one 16-bit gray PNG, width W and height 4 H for images of W x H pixels. Rows
// 0 .. H-1 hold x2, rows H .. 2H-1 y2, rows 2H .. 3H-1 x3 and rows 3H .. 4H-1 y3 of the image-1 pixel
// in the same column and row (modulo H). A value v < 65535 stands for the coordinate v / 32 in pixels
// (pixel centres at whole numbers, as everywhere in the tool), so positions are kept to 1/64 pixel;
// 65535 marks a pixel without truth (hidden or outside image 2 or 3).

#include <string>
#include <vector>

#include "evaluation/ProjectiveGeometry.h"
#include "files/FileResult.h"

namespace tessaly {

class TruthMap {
 public:
  static constexpr double kUnitsPerPixel = 32.0;
  static constexpr int kMaxSize = 2000;  // largest image side whose coordinates the 16-bit values hold

  TruthMap() = default;
  TruthMap(int width, int height);  // every pixel without truth

  int Width() const { return m_width; }
  int Height() const { return m_height; }
  // Positions must lie in [0, kMaxSize]; they are stored rounded to 1/32 pixel.
  void Set(int x, int y, ImagePoint inImage2, ImagePoint inImage3);
  // False for pixels outside image 1 or without truth.
  bool Get(int x, int y, ImagePoint& inImage2, ImagePoint& inImage3) const;
  // The truth at a sub-pixel position of image 1: interpolated bilinearly between the four pixels
  // around it when all four have truth and their displacements agree within a pixel; otherwise that of
  // the nearest pixel (at a depth edge no blend of the two sides is right). False where that has none.
  bool GetAt(double x, double y, ImagePoint& inImage2, ImagePoint& inImage3) const;
  int KnownCount() const;

  [[nodiscard]] bool Write(const std::string& path, std::string* error) const;
  static FileResult<TruthMap> Read(const std::string& path);

 private:
  static constexpr unsigned short kUnknown = 65535;
  unsigned short& Value(int plane, int x, int y) { return m_values[Index(plane, x, y)]; }
  unsigned short Value(int plane, int x, int y) const { return m_values[Index(plane, x, y)]; }
  size_t Index(int plane, int x, int y) const {
    return (static_cast<size_t>(plane) * m_height + static_cast<size_t>(y)) * m_width + static_cast<size_t>(x);
  }

  int m_width = 0;
  int m_height = 0;
  std::vector<unsigned short> m_values;  // four planes x2, y2, x3, y3, row-major
};

}  // namespace tessaly
