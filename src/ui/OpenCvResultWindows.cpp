#include "ui/OpenCvResultWindows.h"

#include <opencv2/highgui.hpp>

namespace tessaly::ui {

void OpenCvResultWindows::Show(const std::string& name, int flag, const GrayImage& picture) {
  // OpenCV's Qt windows honour autosize only for the exact value WINDOW_AUTOSIZE, so the lowest bit of
  // the flag is translated rather than passed through. The plain frame (no tool bar) keeps an autosized
  // window at the size of its picture; the tool bar is wider than most pictures.
  const int size = (flag & 1) ? cv::WINDOW_AUTOSIZE : cv::WINDOW_NORMAL;
  cv::namedWindow(name, size | cv::WINDOW_GUI_NORMAL);
  cv::imshow(name, picture.View());
  cv::resizeWindow(name, picture.Width(), picture.Height());
  m_opened = true;
}

void OpenCvResultWindows::CloseAll() {
  // A visible OpenCV window would otherwise outlive the dialog and keep the program running.
  if (m_opened) cv::destroyAllWindows();
  m_opened = false;
}

}  // namespace tessaly::ui
