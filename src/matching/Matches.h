#pragma once
// The match set: the ordered records of the last matching, the fundamental matrix F of images 1 and 2,
// the trifocal tensor T of the three images, and the operations of the matchers that fill it.

#include <array>
#include <vector>

#include "imaging/ImageBuffer.h"
#include "matching/Match.h"
#include "imaging/FeaturePoint.h"

namespace tessaly {

class Matches {
 public:
  using const_iterator = std::vector<Match>::const_iterator;

  // --- record list, in insertion order ---
  int Count() const { return static_cast<int>(m_records.size()); }
  bool Empty() const { return m_records.empty(); }
  const Match& At(int index) const { return m_records[static_cast<size_t>(index)]; }
  void Append(const Match& match) { m_records.push_back(match); }
  void RemoveAll() { m_records.clear(); }
  // Removes the records whose flag is set, keeping the order of the rest (flags.size() == Count()).
  void RemoveFlagged(const std::vector<bool>& flags);
  const_iterator begin() const { return m_records.begin(); }
  const_iterator end() const { return m_records.end(); }
  const std::vector<Match>& Records() const { return m_records; }

  // --- geometry ---
  // F row-major, used as x2' F x1 = 0; T element (i, j, k) at 9i + 3j + k, image 3 on the first index.
  void SetFundamentalMatrix(const float F[9]);
  void SetTrifocalTensor(const float T[27]);
  std::array<float, 9> CopyFundamentalMatrix() const { return m_F; }
  const std::array<float, 27>& TrifocalTensor() const { return m_T; }
  const std::array<double, 18>& TrifocalTensorDouble() const { return m_TDouble; }  // slices 0 and 1

  // The epipolar line of image-1 pixel (x, y) in image 2: line = F (x, y, 1), stored as floats.
  void EpipolarLine(int x, int y, float line[3]) const;
  // Squared distance of pixel (x, y) from the line a u + b v + c = 0.
  static float PointLineDistanceSq(int x, int y, const float line[3]);
  // Transfers an image-1 / image-2 point pair into image 3 by the trifocal incidence equations solved
  // in least squares, every intermediate rounded to single precision, the result truncated toward
  // zero. A degenerate or out-of-range result gives INT_MIN for that coordinate.
  void TransferPoint(int x1, int y1, int x2, int y2, int out[2]) const;
  void TransferPoint(const FeaturePoint& p1, const FeaturePoint& p2, FeaturePoint& out) const;

  // --- matchers; each replaces or reduces the record list ---
  void MatchByCorrelation(const GrayImage& image1, const GrayImage& image2, const GrayImage& image3,
                          const FeaturePointList& list1, const FeaturePointList& list2, int windowRadius,
                          float threshold, float epipolarDistance, int searchRadius3, bool interiorPeak = false);
  void RemoveInconsistentMatches(int neighbors, int consistentNeighbors, float threshold);
  void MatchByEpipolarGradient(const GrayImage& image1, const GrayImage& image2, const GrayImage& image3,
                               const FloatImage& ix1, const FloatImage& iy1, const FloatImage& ix2,
                               const FloatImage& iy2, const FeaturePointList& list1,
                               const FeaturePointList& list2, float threshold, float epipolarDistance,
                               float minGradient3, float scale, int filterDiameter, float weightRatio);

  // Appends the records not already present (all six coordinates compared), in list order; later
  // duplicates inside the list are dropped too.
  void AddMatches(const std::vector<Match>& list);

  // --- the epipolar-gradient matcher's kernels (rebuilt at the start of each of its runs) ---
  void BuildGradientKernels(float scale, int n);
  const std::vector<float>& KernelX() const { return m_kernelX; }
  const std::vector<float>& KernelY() const { return m_kernelY; }
  int KernelSize() const { return m_kernelSize; }

 private:
  std::vector<Match> m_records;
  std::array<float, 27> m_T{};
  std::array<double, 18> m_TDouble{};
  std::array<float, 9> m_F{};
  std::vector<float> m_kernelX;
  std::vector<float> m_kernelY;
  int m_kernelSize = 0;
};

}  // namespace tessaly
