/*
 * Computes window positions in three steps that share no state: the free areas around the dialog,
 * the size of a view that fits an area, and the corners of the frames tiled over the areas. The
 * order of the areas matters, because tiling fills them in turn and starts its cascade again in
 * the first. QRect's right() and bottom() are the last pixels inside, hence the + 1 and - 1 at the
 * strips' edges, while the tiling uses left + width as an exclusive edge.
 */
#include "ui/WindowPlacement.h"

#include <algorithm>
#include <cmath>

namespace tessaly::ui {

std::vector<QRect> FreeAreas(const QRect& available, const QRect& dialogFrame, int minSide) {
  const QRect d = dialogFrame.intersected(available);
  // A dialog wholly outside the available area covers none of it, so all of it is free.
  if (d.isEmpty()) return {available};
  const QRect strips[] = {
      QRect(QPoint(d.right() + 1, available.top()), available.bottomRight()),
      QRect(available.topLeft(), QPoint(d.left() - 1, available.bottom())),
      QRect(QPoint(available.left(), d.bottom() + 1), available.bottomRight()),
      QRect(available.topLeft(), QPoint(available.right(), d.top() - 1)),
  };
  auto usable = [minSide](const QRect& r) { return r.width() >= minSide && r.height() >= minSide; };
  auto size = [](const QRect& r) { return static_cast<long long>(r.width()) * r.height(); };
  int best = -1;
  for (int i = 0; i < 4; ++i) {
    // The strict comparison gives a tie to the earlier strip: right, left, below, above.
    if (usable(strips[i]) && (best < 0 || size(strips[i]) > size(strips[best]))) best = i;
  }
  if (best < 0) return {available};
  const QRect primary = strips[best];
  std::vector<QRect> areas = {primary};
  // The other strips less the primary one: strips 0 and 1 are full height, 2 and 3 full width.
  const bool vertical = best < 2;
  std::vector<QRect> rest;
  for (int i = 0; i < 4; ++i) {
    // Only strips at right angles to the primary one go on, cut where they would overlap it. With
    // 1920 x 1040 available and a 600 x 700 dialog at the top left, the primary strip is 1320 x
    // 1040 and the strip below shrinks from 1920 x 340 to 600 x 340.
    if (i == best || (i < 2) == vertical) continue;
    QRect r = strips[i];
    if (vertical && best == 0) r.setRight(std::min(r.right(), primary.left() - 1));
    if (vertical && best == 1) r.setLeft(std::max(r.left(), primary.right() + 1));
    if (!vertical && best == 2) r.setBottom(std::min(r.bottom(), primary.top() - 1));
    if (!vertical && best == 3) r.setTop(std::max(r.top(), primary.bottom() + 1));
    if (usable(r)) rest.push_back(r);
  }
  std::sort(rest.begin(), rest.end(), [&](const QRect& a, const QRect& b) { return size(a) > size(b); });
  areas.insert(areas.end(), rest.begin(), rest.end());
  return areas;
}

QSize FittedViewSize(const QSize& picture, const QSize& chrome, const QSize& area) {
  if (picture.isEmpty()) return QSize(1, 1);
  if (picture.width() + chrome.width() <= area.width() && picture.height() + chrome.height() <= area.height()) {
    return picture;
  }
  const int room = 2 * kCascadeStep;
  // Example: a 2480 x 1200 picture with 16 x 60 chrome in a 1320 x 1040 area gets w = 1240 and h =
  // 916, so the scale is 0.5 and the view 1240 x 600.
  const double w = std::max(1, area.width() - chrome.width() - room);
  const double h = std::max(1, area.height() - chrome.height() - room);
  const double scale = std::min(w / picture.width(), h / picture.height());
  return QSize(std::max(1, static_cast<int>(std::floor(picture.width() * scale))),
               std::max(1, static_cast<int>(std::floor(picture.height() * scale))));
}

std::vector<QPoint> TileFrames(const std::vector<QRect>& areas, const std::vector<QSize>& frames) {
  std::vector<QPoint> corners;
  if (areas.empty()) return std::vector<QPoint>(frames.size());
  size_t index = 0;  // the area being filled
  int layer = 0;
  QRect area = areas[0];
  int x = area.left(), y = area.top(), columnWidth = 0;
  auto startArea = [&](size_t next) {
    if (next >= areas.size()) {  // all full: cascade over the first area
      next = 0;
      ++layer;
    }
    index = next;
    area = areas[index];
    // Moving only the top-left corner keeps the right and bottom edges, so each layer has less
    // room.
    if (index == 0) area.setTopLeft(area.topLeft() + QPoint(layer, layer) * kCascadeStep);
    x = area.left();
    y = area.top();
    columnWidth = 0;
  };
  for (const QSize& frame : frames) {
    for (size_t tries = 0; tries <= areas.size(); ++tries) {
      const int right = area.left() + area.width(), bottom = area.top() + area.height();
      // A frame at the top of a column never moves on for its height, which would only repeat the
      // same test one column further.
      if (y != area.top() && y + frame.height() > bottom) {  // next column
        x += columnWidth;
        y = area.top();
        columnWidth = 0;
      }
      const bool fits = x + frame.width() <= right && y + frame.height() <= bottom;
      // A frame too large for an empty area goes there all the same, clamped, rather than nowhere.
      if (fits || (x == area.left() && y == area.top() && index == 0)) break;
      startArea(index + 1);
    }
    const QRect& bounds = areas[index];
    const int right = bounds.left() + bounds.width(), bottom = bounds.top() + bounds.height();
    // Clamps to the full area, not the cascaded one. The outer max wins, so an oversized frame
    // keeps its top-left corner inside and overhangs at the right or bottom.
    corners.emplace_back(std::max(bounds.left(), std::min(x, right - frame.width())),
                         std::max(bounds.top(), std::min(y, bottom - frame.height())));
    y += frame.height();
    columnWidth = std::max(columnWidth, frame.width());
  }
  return corners;
}

}  // namespace tessaly::ui
