#pragma once
// The named image windows beside the dialog ("Image 1", "Corners 1", "Matches 1-2", ...). The program
// shows them in zoomable Qt windows of its own; tests keep the last picture of each name.

#include <string>

#include "imaging/ImageBuffer.h"
#include "ui/ScreenMarks.h"

namespace tessaly::ui {

class ResultWindows {
 public:
  virtual ~ResultWindows() = default;
  // Creates the window if it does not exist (flag: its lowest bit asks for a window that takes the size
  // of its picture), shows the picture in it, and sets the window's size to the picture's size. The
  // picture is copied; the caller may release it at once.
  virtual void Show(const std::string& name, int flag, const GrayImage& picture) = 0;
  // The same for a picture whose marks were drawn on plain: a window may also offer the marks drawn
  // on screen, larger and in colour, over plain. By default the picture is shown as by Show.
  virtual void ShowMarked(const std::string& name, int flag, const GrayImage& picture, const GrayImage& plain,
                          const ScreenMarks& marks) {
    (void)plain;
    (void)marks;
    Show(name, flag, picture);
  }
  // Closes every window; called when the dialog ends.
  virtual void CloseAll() = 0;
};

}  // namespace tessaly::ui
