#pragma once
// The result windows as ImageWindows beside the dialog. A new window is placed in the free part of
// the screen beside the dialog, after the open windows in the fixed order "Image 1..3", "Corners 1/2",
// "Matches 1-2/2-3"; a picture larger than that part is scaled to fit it. A window that is open keeps
// the place and, for a picture of the same size, the zoom the user gave it.

#include <map>
#include <string>

#include <QPointer>
#include <QRect>
#include <QWidget>

#include "ui/ImageWindow.h"
#include "ui/ResultWindows.h"

namespace tessaly::ui {

class QtResultWindows : public ResultWindows {
 public:
  // dialog: the window the result windows keep clear of.
  explicit QtResultWindows(QWidget* dialog) : m_dialog(dialog) {}
  ~QtResultWindows() override;

  void Show(const std::string& name, int flag, const GrayImage& picture) override;
  void ShowMarked(const std::string& name, int flag, const GrayImage& picture, const GrayImage& plain,
                  const ScreenMarks& marks) override;
  void CloseAll() override;

  // The area the windows keep within instead of the dialog's screen's available area (tests: the
  // offscreen platform's only screen is smaller than the dialog).
  void SetAvailableArea(const QRect& area) { m_availableArea = area; }
  void SetDialog(QWidget* dialog) { m_dialog = dialog; }

  // The open window of a name, or null.
  ImageWindow* Window(const std::string& name) const;
  // The order in which windows are laid out.
  static const std::vector<std::string>& Order();

 private:
  void Display(const std::string& name, int flag, const GrayImage& picture, const GrayImage* plain,
               ScreenMarks marks);

  QPointer<QWidget> m_dialog;
  QRect m_availableArea;  // null: the screen's
  std::map<std::string, QPointer<ImageWindow>> m_windows;
};

}  // namespace tessaly::ui
