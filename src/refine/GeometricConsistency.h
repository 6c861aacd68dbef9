#pragma once
// The smallest correction of a refined three-view match that makes it consistent with the fundamental
// matrix F of images 1 and 2 and the trifocal tensor T: the point triple nearest to the refined one (sum
// of the squared moves of the three points, in pixels) that one scene point can have made.
//
// A triple is consistent when x2 lies on the epipolar line of x1 and x3 is the transfer of (x1, x2)
// by T. Those three equations, written in pixels (the distance of x2 from the line, the difference of
// x3 from the transfer), are solved for the nearest triple by Gauss-Newton steps on the constraints:
// each step moves to the nearest point of the constraints linearised at the current triple, until a
// step is below 1e-6 pixel. A consistent triple does not move.

#include <array>
#include <optional>
#include <vector>

#include "refine/SubpixelMatch.h"

namespace tessaly {

class ConsistencyGeometry {
 public:
  // F row-major, x2' F x1 = 0; T element (i, j, k) at 9i + 3j + k, image 3 on the first index (as the
  // match set holds them).
  ConsistencyGeometry(const std::array<float, 9>& F, const std::array<float, 27>& T);

  // The three constraint values of a triple, in pixels: the signed distance of x2 from the epipolar
  // line of x1, and x3 minus the transfer of (x1, x2). None where the transfer is undefined.
  std::optional<std::array<double, 3>> Residuals(const double point[6]) const;

  // The nearest consistent triple; none when the transfer is undefined near it or the steps do not
  // settle within 20.
  std::optional<SubpixelMatch> Correct(const SubpixelMatch& match) const;

 private:
  std::optional<std::array<double, 2>> Transfer(double x1, double y1, double x2, double y2) const;
  double m_F[9];
  double m_T[27];
};

struct ConsistencyReport {
  int corrected = 0;
  int failed = 0;                // refined records the correction could not be found for; left as refined
  std::vector<double> moves;     // how far each point of the corrected records moved, in pixels
};

// Corrects every record flagged in `refined` (the others keep their integer positions), on all cores;
// the result does not depend on the number of cores.
ConsistencyReport MakeConsistent(std::vector<SubpixelMatch>& matches, const std::vector<bool>& refined,
                                 const std::array<float, 9>& F, const std::array<float, 27>& T);

}  // namespace tessaly
