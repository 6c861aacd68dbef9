#pragma once
// A second look, at half resolution, for windows the full-resolution alignment cannot place.
//
// The full-resolution alignment reaches a pixel per step and two pixels in all from the record's whole
// pixel. On large or soft images that is often too little: the matcher's whole pixel lies more than a
// pixel from the true position, or the window sees too little texture to lead the steps there. The
// retry places the window on 2 x 2 block averages (CoarseWindow: twice the area, twice the reach), then
// tries the full-resolution alignment once more from the nearest pixel and keeps it where it ends within
// half a pixel of the half-resolution position; elsewhere that position stands. Either is taken only
// where x1's window correlates better there than at the record's own pixel: so far out, a neighbouring
// structure can draw the search.

#include <optional>

#include "imaging/ImageBuffer.h"
#include "refine/CoarseAlignment.h"
#include "refine/WindowAlignment.h"

namespace tessaly {

class HalfResolutionRetry {
 public:
  // x1's window, of `radius` half-resolution pixels, around its whole pixel (x, y) of image 1.
  HalfResolutionRetry(const GrayImage& image1, int x, int y, int radius, AlignmentMethod method);
  bool Valid() const { return m_window.Valid(); }

  // Where x1's window lies in `image` from its whole pixel (x, y), as WindowTemplate::Locate gives it
  // (relative to (x, y), at full resolution). `full` is x1's full-resolution window, for the second
  // full-resolution try and the correlation check; an invalid one leaves the half-resolution position.
  // None where the half-resolution alignment fails too.
  std::optional<WindowPlacement> Locate(const GrayImage& image, int x, int y, const WindowTemplate& full) const;

 private:
  CoarseWindow m_window;
};

}  // namespace tessaly
