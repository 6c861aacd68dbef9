/*
 * Draws a grayscale picture through two values, the image point at the view's top-left corner and
 * the scale in view pixels per image pixel: view = (image - origin) * scale. Zooming, panning,
 * dragging and resizing change these values and pass the origin through ClampOrigin; the next
 * paint reads them. The scale and the pixel under the cursor are reported as signals. The smoothed
 * copy used below scale 1 is a cache that a new picture has to invalidate.
 */
#include "ui/ImageView.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace tessaly::ui {

namespace {

QImage ToQImage(const GrayImage& image) {
  // Deep copy: the window outlives the caller's picture.
  return QImage(image.Data(), image.Width(), image.Height(), image.Stride(), QImage::Format_Grayscale8).copy();
}

}  // namespace

ImageView::ImageView(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(1, 1);
  setCursor(Qt::CrossCursor);
}

void ImageView::SetPicture(const GrayImage& picture, const GrayImage* plain, ScreenMarks marks) {
  const QSize before = m_picture.size();
  m_picture = ToQImage(picture);
  m_plain = plain ? ToQImage(*plain) : QImage();
  m_marks = std::move(marks);
  m_scaled = QImage();
  // SetScale never goes below kMinScale, so 0 matches no scale and the next paint below scale 1
  // rebuilds the smoothed copy.
  m_scaledFor = 0;
  // A picture of another size starts fitted; one of the same size keeps the user's zoom and place.
  if (m_picture.size() != before) {
    Fit();
  } else {
    ClampOrigin();
    update();
  }
}

QPointF ImageView::ImagePosition(const QPointF& viewPosition) const { return m_origin + viewPosition / m_scale; }

QString ImageView::PixelText(const QPointF& viewPosition) const {
  const QPointF p = ImagePosition(viewPosition);
  // floor, not a bare cast: a cast rounds toward zero, so -0.5, just left of the picture, would
  // pass as pixel 0.
  const int x = static_cast<int>(std::floor(p.x())), y = static_cast<int>(std::floor(p.y()));
  if (m_picture.isNull() || x < 0 || y < 0 || x >= m_picture.width() || y >= m_picture.height()) return QString();
  const QImage& gray = m_plain.isNull() ? m_picture : m_plain;
  return QStringLiteral("(x=%1, y=%2) ~ L:%3").arg(x).arg(y).arg(gray.constScanLine(y)[x]);
}

// The smaller ratio makes both sides fit: a 1600 x 900 picture in an 800 x 600 view gives min(0.5,
// 0.67) = 0.5. The result is not limited here; SetScale does that.
double ImageView::FitScale() const {
  if (m_picture.isNull()) return 1;
  return std::min(double(width()) / m_picture.width(), double(height()) / m_picture.height());
}

// Changes the scale alone. The caller has to bring the origin back into range with ClampOrigin
// afterwards, since the permitted origins depend on the scale.
void ImageView::SetScale(double scale) {
  scale = std::clamp(scale, kMinScale, kMaxScale);
  if (scale == m_scale) return;
  m_scale = scale;
  emit ScaleChanged(m_scale);
}

void ImageView::ZoomAt(double factor, const QPointF& viewPosition) {
  const QPointF fixed = ImagePosition(viewPosition);
  // Leaves fit mode; otherwise the next resize would replace the user's zoom.
  m_fit = false;
  SetScale(m_scale * factor);
  m_origin = fixed - viewPosition / m_scale;
  ClampOrigin();
  update();
}

void ImageView::ZoomActualSize() { ZoomAt(1 / m_scale, Centre()); }

void ImageView::Fit() {
  m_fit = true;
  SetScale(FitScale());
  ClampOrigin();
  update();
}

void ImageView::Pan(const QPointF& viewDelta) {
  m_origin -= viewDelta / m_scale;
  ClampOrigin();
  update();
}

void ImageView::SetReadableMarks(bool readable) {
  if (readable == m_readable) return;
  m_readable = readable;
  update();
}

void ImageView::ClampOrigin() {
  if (m_picture.isNull()) return;
  // All three values are in image pixels. A picture of 100 in a view of 301 gives origin -100, so
  // a margin of 100 precedes it; a picture of 1000 in a view of 400 may have origins 0 to 600. The
  // first case also keeps std::clamp from getting an upper bound below its lower one.
  auto clampAxis = [](double origin, double picture, double view) {
    if (picture <= view) return -std::floor((view - picture) / 2);  // whole pixels at scale 1
    return std::clamp(origin, 0.0, picture - view);
  };
  m_origin.setX(clampAxis(m_origin.x(), m_picture.width(), width() / m_scale));
  m_origin.setY(clampAxis(m_origin.y(), m_picture.height(), height() / m_scale));
}

QPointF ImageView::ToView(double x, double y) const {
  return QPointF((x - m_origin.x()) * m_scale, (y - m_origin.y()) * m_scale);
}

void ImageView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // WA_OpaquePaintEvent stops Qt from erasing the background, so each paint has to fill the whole
  // view itself.
  painter.fillRect(rect(), QColor(64, 64, 64));
  if (m_picture.isNull()) return;
  const bool readable = m_readable && !m_plain.isNull();
  const QImage& shown = readable ? m_plain : m_picture;
  // A zoom can leave a fractional origin at scale 1; such a view goes to the last branch instead.
  if (m_scale == 1 && m_origin == QPointF(std::round(m_origin.x()), std::round(m_origin.y()))) {
    painter.drawImage(ToView(0, 0), shown);  // pixel for pixel
  } else if (m_scale < 1) {
    if (m_scaledFor != m_scale || m_scaledReadable != readable) {
      // At least one pixel per side: at scale 1/64 a side of 20 would round to 0 and the scaled
      // image would be null.
      m_scaled = shown.scaled(std::max(1, int(std::lround(shown.width() * m_scale))),
                              std::max(1, int(std::lround(shown.height() * m_scale))), Qt::IgnoreAspectRatio,
                              Qt::SmoothTransformation);
      m_scaledFor = m_scale;
      m_scaledReadable = readable;
    }
    painter.drawImage(ToView(0, 0), m_scaled);
  } else {
    // Only the visible part, each pixel a square.
    const QRectF visible = QRectF(m_origin, QSizeF(width() / m_scale, height() / m_scale))
                               .intersected(QRectF(0, 0, shown.width(), shown.height()));
    // Rounded outward to whole pixels, so those cut by the view's edge are drawn too. A visible
    // span from 10.4 to 20.6 takes pixels 10 to 20, and the target then starts 0.4 pixels left of
    // the view, which keeps the offset exact.
    const QRect source = visible.toAlignedRect().intersected(shown.rect());
    painter.drawImage(QRectF(ToView(source.left(), source.top()), QSizeF(source.size()) * m_scale), shown, source);
  }
  if (readable) PaintReadableMarks(painter);
}

// Works in view coordinates, so rings, lines and dots keep their size on screen at every zoom.
void ImageView::PaintReadableMarks(QPainter& painter) const {
  painter.setRenderHint(QPainter::Antialiasing);
  // The margin of 8 exceeds a ring's radius of 4 plus half its rim, so a ring centred just outside
  // the view still shows its visible part.
  const QRectF area = QRectF(rect()).adjusted(-8, -8, 8, 8);
  const QPen outline(QColor(0, 0, 0), 4);
  // Pixel x covers [x, x+1), so half a pixel is added to reach its middle.
  auto centre = [this](const FeaturePoint& p) { return ToView(p.x + 0.5, p.y + 0.5); };
  // Feature points: green rings with a dark rim, readable on bright and dark texture alike.
  const QPen ring(QColor(40, 255, 40), 2);
  for (const FeaturePoint& p : m_marks.points) {
    const QPointF c = centre(p);
    if (!area.contains(c)) continue;
    painter.setPen(outline);
    painter.drawEllipse(c, 4, 4);
    painter.setPen(ring);
    painter.drawEllipse(c, 4, 4);
  }
  // Match vectors: a yellow line from a red dot at the point in this image.
  const QPen line(QColor(255, 230, 0), 1.5);
  for (const auto& [from, to] : m_marks.vectors) {
    const QPointF a = centre(from), b = centre(to);
    if (!area.contains(a) && !area.contains(b)) continue;
    painter.setPen(QPen(QColor(0, 0, 0), 3.5));
    painter.drawLine(a, b);
    painter.setPen(line);
    painter.drawLine(a, b);
  }
  // A second pass, so that no line covers a dot. The brush is set only now because the rings above
  // have to stay hollow.
  painter.setPen(QPen(QColor(0, 0, 0), 0.8));
  painter.setBrush(QColor(255, 40, 40));
  for (const auto& vector : m_marks.vectors) {
    const QPointF a = centre(vector.first);
    if (area.contains(a)) painter.drawEllipse(a, 2.2, 2.2);
  }
}

void ImageView::resizeEvent(QResizeEvent*) {
  if (m_fit) {
    SetScale(FitScale());
  }
  ClampOrigin();
}

void ImageView::wheelEvent(QWheelEvent* event) {
  // Qt reports 120 per wheel notch. Finer devices send fractions: 60 is half a notch and zooms by
  // the square root of kZoomStep, about 1.118.
  const double notches = event->angleDelta().y() / 120.0;
  if (notches != 0) ZoomAt(std::pow(kZoomStep, notches), event->position());
  event->accept();
}

void ImageView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  m_dragging = true;
  m_dragStart = event->localPos();
  m_dragOrigin = m_origin;
  setCursor(Qt::ClosedHandCursor);
}

void ImageView::mouseMoveEvent(QMouseEvent* event) {
  if (m_dragging) {
    // Computed from the position and origin at the press, not step by step, so what ClampOrigin
    // cuts off does not add up: moving the cursor back brings the picture back with it.
    m_origin = m_dragOrigin - (event->localPos() - m_dragStart) / m_scale;
    ClampOrigin();
    update();
  }
  emit PixelChanged(PixelText(event->localPos()));
}

void ImageView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  m_dragging = false;
  setCursor(Qt::CrossCursor);
}

void ImageView::leaveEvent(QEvent*) { emit PixelChanged(QString()); }

}  // namespace tessaly::ui
