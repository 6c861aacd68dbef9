#pragma once
// The named image windows beside the dialog ("Image 1", "Corners 1", "Matches 1-2", ...). The program
// shows them as OpenCV windows; tests keep the last picture of each name.

#include <string>

#include "imaging/ImageBuffer.h"

namespace tessaly::ui {

class ResultWindows {
 public:
  virtual ~ResultWindows() = default;
  // Creates the window if it does not exist (flag: its lowest bit asks for a window that takes the size
  // of its picture), shows the picture in it, and sets the window's size to the picture's size. The
  // picture is copied; the caller may release it at once.
  virtual void Show(const std::string& name, int flag, const GrayImage& picture) = 0;
  // Closes every window; called when the dialog ends.
  virtual void CloseAll() = 0;
};

}  // namespace tessaly::ui
