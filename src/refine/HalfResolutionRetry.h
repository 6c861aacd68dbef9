#pragma once
// A second look, at half resolution, for windows the full-resolution alignment cannot place.
//
// The full-resolution alignment reaches a pixel per step and two pixels in all from the record's whole
// pixel. On large or soft images that is often too little: the matcher's whole pixel lies more than a
// pixel from the true position, or the window sees too little texture to lead the steps there. The
// retry works on images averaged over blocks of 2 x 2 pixels around the points, with the same window
// radius (twice the area): it climbs the normalised cross-correlation to its best whole pixel there (at
// most two away), aligns the window from that pixel, and takes the result where it lies within four
// pixels of the record's in x and in y. From there the full-resolution alignment is
// tried once more and kept where it ends within half a pixel of it; elsewhere the half-resolution
// position stands. Either is taken only where x1's window correlates better there than at the record's
// own pixel: farther than the full resolution reaches, a neighbouring structure can draw the search.
//
// Half-resolution pixel i of a patch around the whole pixel x averages full-resolution columns
// x + 2 (i - c) - 1 and x + 2 (i - c), c the patch's own index of the block that holds x: its centre is
// at x + 2 (i - c) - 1/2. Rows likewise.

#include <optional>

#include "imaging/ImageBuffer.h"
#include "refine/WindowAlignment.h"

namespace tessaly {

// The blocks of 2 x 2 pixels around (x, y), up to `half` blocks on each side of the one that holds
// (x, y) and only those wholly inside the image, each the rounded mean of its four pixels.
struct HalfResolutionPatch {
  GrayImage image;
  int x = 0, y = 0;  // the patch pixel whose block holds (x, y); the image is empty where that is outside
};
HalfResolutionPatch AverageAround(const GrayImage& image, int x, int y, int half);

class HalfResolutionRetry {
 public:
  // x1's window, of `radius` half-resolution pixels, around its whole pixel (x, y) of image 1.
  HalfResolutionRetry(const GrayImage& image1, int x, int y, int radius, AlignmentMethod method);
  bool Valid() const { return m_template && m_template->Valid(); }

  // Where x1's window lies in `image` from its whole pixel (x, y), as WindowTemplate::Locate gives it
  // (relative to (x, y), at full resolution). `full` is x1's full-resolution window, for the second
  // full-resolution try; an invalid one leaves the half-resolution position. None where the
  // half-resolution alignment fails too.
  std::optional<WindowPlacement> Locate(const GrayImage& image, int x, int y, const WindowTemplate& full) const;

 private:
  int m_radius;
  AlignmentMethod m_method;
  HalfResolutionPatch m_patch1;
  std::optional<WindowTemplate> m_template;
};

}  // namespace tessaly
