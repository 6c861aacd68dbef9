#pragma once
// The result windows as OpenCV named windows. Debian's OpenCV draws them with Qt 5, in our
// QApplication and our event loop, so they repaint while the dialog runs without any key wait.

#include "ui/ResultWindows.h"

namespace tessaly::ui {

class OpenCvResultWindows : public ResultWindows {
 public:
  void Show(const std::string& name, int flag, const GrayImage& picture) override;
  void CloseAll() override;

 private:
  bool m_opened = false;
};

}  // namespace tessaly::ui
