#pragma once
// The warnings of a triplet's run and of 'match' for a result that cannot be right: F and T that disagree, too few
// feature points, and 0 matches. They are collected as the steps finish and printed together on stderr
// ("warning: ..."); the exit code stays as it is.

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "evaluation/RunWarnings.h"
#include "files/GeometryFiles.h"
#include "imaging/ImageBuffer.h"

namespace tessaly {

class TripletWarnings {
 public:
  // pvtTensor: how the tensor file was read (true without --no-pvt), or nothing for a tensor given as
  // values (Python), whose advice names read_tm's pvt.
  void CheckGeometry(const Geometry& geometry, std::optional<bool> pvtTensor, const GrayImage& image1,
                     const GrayImage& image2);
  void CheckPoints(int points1, int points2, PointSource source);
  // matchesAfterFilter: none when the filter was off.
  void CheckMatches(int points1, int points2, int matchesBeforeFilter, std::optional<int> matchesAfterFilter,
                    PointSource source);

  void Print(std::ostream& out) const;
  const std::vector<std::string>& Texts() const { return m_texts; }

 private:
  void Add(const std::optional<std::string>& text);

  std::vector<std::string> m_texts;
};

}  // namespace tessaly
