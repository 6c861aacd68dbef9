#pragma once
// x1's window placed on images averaged over blocks of f x f pixels (BlockAverage), for images whose
// detail is coarser than their pixels (enlarged, soft or large photographs) and for windows the full
// resolution cannot reach.
//
// The same window radius, counted in blocks, covers f times the width. The normalised cross-correlation
// is first climbed to its best whole block (at most two away: an alignment's first step from more than
// about a pixel away is too long), then the window is aligned from there by the method's own alignment.
// The result is given at full resolution, relative to the record's pixel, and taken where it lies within
// two blocks of it in x and in y.

#include <optional>

#include "imaging/ImageBuffer.h"
#include "refine/BlockAverage.h"
#include "refine/WindowAlignment.h"

namespace tessaly {

class CoarseWindow {
 public:
  // x1's window, of `radius` blocks of `factor` x `factor` pixels (factor even), around its whole pixel
  // (x, y) of image 1.
  CoarseWindow(const GrayImage& image1, int x, int y, int radius, AlignmentMethod method, int factor);
  bool Valid() const { return m_template && m_template->Valid(); }
  // The farthest Locate places a window from the record's pixel, in x and in y: two blocks (pixels).
  double Reach() const { return 2.0 * m_factor; }

  // Where x1's window lies in `image` from its whole pixel (x, y), as WindowTemplate::Locate gives it
  // (relative to (x, y), in pixels of `image`). None where the climb or the alignment fails, or the
  // window lies farther than two blocks.
  std::optional<WindowPlacement> Locate(const GrayImage& image, int x, int y) const;

 private:
  int m_radius;
  int m_factor;
  BlockPatch m_patch1;
  std::optional<WindowTemplate> m_template;
};

}  // namespace tessaly
