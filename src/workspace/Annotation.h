#pragma once
// The pictures of the result windows and of the export: a copy of a workspace image with white marks.
// The dialog's windows, its "Save Images" buttons and the command line all draw through these two
// functions, so a saved picture equals the shown one pixel for pixel.

#include "imaging/ImageBuffer.h"
#include "matching/Matches.h"
#include "imaging/FeaturePoint.h"

namespace tessaly {

// The image with a circle of radius 1 (thickness value 0) at every point, in list order.
GrayImage DrawFeaturePoints(const GrayImage& image, const FeaturePointList& points);

// The image with, for every match in set order, the line from its point in view `fromView` to its point
// in view fromView + 1 (thickness 1, 8-connected), then a circle of radius 2 at the fromView point.
// fromView is 0 for the vectors 1-2 drawn on image 1, 1 for the vectors 2-3 drawn on image 2.
GrayImage DrawMatchVectors(const GrayImage& image, const Matches& matches, int fromView);

// The same pictures drawn into `picture`, whose pixels are reused when it has the image's size: a
// series of pictures of one size then touches no fresh memory.
void DrawFeaturePoints(const GrayImage& image, const FeaturePointList& points, GrayImage& picture);
void DrawMatchVectors(const GrayImage& image, const Matches& matches, int fromView, GrayImage& picture);

}  // namespace tessaly
