#pragma once
// The picture of a result window, zoomable and pannable: the wheel and the window's zoom commands
// scale it about a point, a drag with the left button moves it, and the view reports the image pixel
// under the cursor. At scale 1 every picture pixel is one screen pixel; below 1 the picture is
// smoothed once per scale, above 1 its pixels are drawn as squares.

#include <QImage>
#include <QPointF>
#include <QWidget>

#include "imaging/ImageBuffer.h"
#include "ui/ScreenMarks.h"

namespace tessaly::ui {

class ImageView : public QWidget {
  Q_OBJECT

 public:
  explicit ImageView(QWidget* parent = nullptr);

  // picture is what is shown; plain, when given, is the image the marks were drawn on (same size):
  // its gray levels are the ones reported, and the readable marks are drawn over it.
  void SetPicture(const GrayImage& picture, const GrayImage* plain, ScreenMarks marks);
  QSize PictureSize() const { return m_picture.size(); }
  bool HasMarks() const { return !m_plain.isNull(); }

  double Scale() const { return m_scale; }
  bool FollowsSize() const { return m_fit; }
  // The image point shown at a point of the view (pixel (x, y) covers [x, x+1) x [y, y+1)).
  QPointF ImagePosition(const QPointF& viewPosition) const;
  // "(x=12, y=34) ~ L:128" for the pixel at a view point, empty outside the picture.
  QString PixelText(const QPointF& viewPosition) const;

  void ZoomAt(double factor, const QPointF& viewPosition);
  void ZoomIn() { ZoomAt(kZoomStep, Centre()); }
  void ZoomOut() { ZoomAt(1 / kZoomStep, Centre()); }
  void ZoomActualSize();
  // Scales the picture to the view and keeps it so when the view is resized.
  void Fit();
  // Moves the picture by a distance in view pixels.
  void Pan(const QPointF& viewDelta);

  void SetReadableMarks(bool readable);
  bool ReadableMarks() const { return m_readable; }

  static constexpr double kZoomStep = 1.25;
  static constexpr double kMinScale = 1.0 / 64;
  static constexpr double kMaxScale = 64;

 signals:
  void PixelChanged(const QString& text);  // the pixel under the cursor
  void ScaleChanged(double scale);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QPointF Centre() const { return QPointF(width() / 2.0, height() / 2.0); }
  double FitScale() const;
  // Keeps the picture on screen: centred along an axis where it is smaller than the view, otherwise
  // no empty margin beside it.
  void ClampOrigin();
  void SetScale(double scale);
  void PaintReadableMarks(QPainter& painter) const;
  QPointF ToView(double x, double y) const;

  QImage m_picture;  // Grayscale8
  QImage m_plain;    // null when the picture has no marks
  ScreenMarks m_marks;
  QImage m_scaled;   // m_picture or m_plain smoothed to m_scaledFor, when the scale is below 1
  double m_scaledFor = 0;
  bool m_scaledReadable = false;
  double m_scale = 1;
  QPointF m_origin;  // the image point at the view's top-left corner
  bool m_fit = true;
  bool m_readable = false;
  bool m_dragging = false;
  QPointF m_dragStart;
  QPointF m_dragOrigin;
};

}  // namespace tessaly::ui
