#pragma once
// Where the result windows go on the screen: beside the dialog, never over it. Pure geometry on the
// screen's available area, the dialog's frame and the windows' frame sizes, so it is tested without
// a display.

#include <vector>

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace tessaly::ui {

// Offset between the frames of cascaded windows, so each title bar stays visible.
constexpr int kCascadeStep = 32;

// The parts of the available area beside the dialog's frame, largest first: the largest of the strips
// to the right of, left of, below and above the dialog, then what the other strips keep outside it
// (the corner below a dialog at the left, say). Only parts at least minSide wide and high count; when
// there is none, the whole available area.
std::vector<QRect> FreeAreas(const QRect& available, const QRect& dialogFrame, int minSide = 160);

// The size of a picture's view in a window with `chrome` around the view (frame and status bar): the
// picture's own size when the window fits the area; otherwise the picture scaled, keeping its aspect,
// to fit the area less room for two cascade steps, at least 1 x 1.
QSize FittedViewSize(const QSize& picture, const QSize& chrome, const QSize& area);

// Top-left corners for window frames laid out in the given order: top to bottom in columns, columns
// left to right, filling the areas in turn; when all are full, again from the first area's top-left
// corner, one cascade step further in. Each frame is kept inside its area as far as its size allows.
std::vector<QPoint> TileFrames(const std::vector<QRect>& areas, const std::vector<QSize>& frames);

}  // namespace tessaly::ui
