#pragma once
// One result window: its picture in an ImageView above a status bar that gives the pixel under the
// cursor, "(x=12, y=34) ~ L:128" as OpenCV's Qt windows write it, and the zoom. The commands sit in
// the window's context menu with their keys: zoom in (+, Ctrl++, wheel), zoom out (-, Ctrl+-, wheel),
// zoom x1 (1, Ctrl+P), fit to the window (0), pan (arrows, or drag), readable marks (M).

#include <QLabel>
#include <QWidget>

#include "ui/ImageView.h"

class QAction;

namespace tessaly::ui {

class ImageWindow : public QWidget {
  Q_OBJECT

 public:
  // followsPicture: the window takes the size set for its picture and cannot be resized by hand.
  ImageWindow(const QString& name, bool followsPicture);

  ImageView* View() const { return m_view; }
  // Shows a picture (see ImageView::SetPicture); the readable marks can be chosen when it has marks.
  void SetPicture(const GrayImage& picture, const GrayImage* plain, ScreenMarks marks);
  QLabel* StatusBar() const { return m_status; }
  QAction* ReadableMarksAction() const { return m_readableMarks; }
  // What the window adds around its view: the status bar.
  QSize ChromeSize() const;
  // Sizes the window so that its view is viewSize.
  void SetViewSize(const QSize& viewSize);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  QAction* AddCommand(const QString& text, std::initializer_list<QKeySequence> keys, bool inMenu);
  void UpdateStatus();

  bool m_followsPicture;
  ImageView* m_view;
  QLabel* m_status;
  QString m_pixelText;
  QList<QAction*> m_menu;
  QAction* m_readableMarks = nullptr;
};

}  // namespace tessaly::ui
