/*
 * Keeps one ImageWindow per name and finds each new one a place on the screen that takes the
 * dialog and the other result windows into account. Show and ShowMarked both lead to Display,
 * which reuses an open window or makes one. A window deletes itself when closed, so the stored
 * pointers are QPointers: a null entry means that the window has to be made again.
 */
#include "ui/QtResultWindows.h"

#include <algorithm>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include "ui/WindowPlacement.h"

namespace tessaly::ui {

namespace {

// The screen, the dialog's frame and the frame a window manager puts around a window, estimated from
// the dialog's own (a window's frame is known only once it is shown).
struct ScreenLayout {
  QRect available;
  QRect dialogFrame;
  QMargins frame;
};

// Without a dialog screen the primary one is used, and without any screen an area of 1024 x 768.
// While the dialog is hidden its frame is unknown, so the frame rectangle stays null and the
// margins 0.
ScreenLayout CurrentLayout(const QWidget* dialog) {
  ScreenLayout layout;
  const QScreen* screen = dialog && dialog->screen() ? dialog->screen() : QGuiApplication::primaryScreen();
  layout.available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  if (dialog && dialog->isVisible()) {
    layout.dialogFrame = dialog->frameGeometry();
    const QRect inner = dialog->geometry();
    // Each margin is the distance from the frame to the inner area: a frame top at 100 with the
    // inside starting at 130 gives a top margin of 30.
    layout.frame = QMargins(inner.left() - layout.dialogFrame.left(), inner.top() - layout.dialogFrame.top(),
                            layout.dialogFrame.right() - inner.right(),
                            layout.dialogFrame.bottom() - inner.bottom());
  }
  return layout;
}

QSize Grow(const QSize& size, const QMargins& margins) {
  return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

}  // namespace

// The windows have no parent widget that would delete them, so they are closed here.
QtResultWindows::~QtResultWindows() { CloseAll(); }

const std::vector<std::string>& QtResultWindows::Order() {
  static const std::vector<std::string> order = {"Image 1",   "Image 2",   "Image 3",    "Corners 1",
                                                 "Corners 2", "Matches 1-2", "Matches 2-3"};
  return order;
}

ImageWindow* QtResultWindows::Window(const std::string& name) const {
  const auto found = m_windows.find(name);
  return found == m_windows.end() ? nullptr : found->second.data();
}

void QtResultWindows::Show(const std::string& name, int flag, const GrayImage& picture) {
  Display(name, flag, picture, nullptr, {});
}

void QtResultWindows::ShowMarked(const std::string& name, int flag, const GrayImage& picture,
                                 const GrayImage& plain, const ScreenMarks& marks) {
  Display(name, flag, picture, &plain, marks);
}

void QtResultWindows::Display(const std::string& name, int flag, const GrayImage& picture, const GrayImage* plain,
                              ScreenMarks marks) {
  // A name not seen before gets a null entry, so a new window and one the user has closed take the
  // same path.
  QPointer<ImageWindow>& window = m_windows[name];
  const bool isNew = window.isNull();
  if (isNew) window = new ImageWindow(QString::fromStdString(name), (flag & 1) != 0);
  // Has to be read before SetPicture replaces the picture.
  const QSize before = window->View()->PictureSize();
  window->SetPicture(picture, plain, std::move(marks));
  const QSize size(picture.Width(), picture.Height());
  if (!isNew && size == before) return;  // the user's view stays as it is

  ScreenLayout layout = CurrentLayout(m_dialog);
  // An area set in m_availableArea takes precedence over the one the screen reports.
  if (!m_availableArea.isNull()) layout.available = m_availableArea;
  const std::vector<QRect> areas = FreeAreas(layout.available, layout.dialogFrame);
  const QSize chrome = Grow(window->ChromeSize(), layout.frame);
  // Relies on FreeAreas returning at least one area; the first one limits the size of the view.
  window->SetViewSize(FittedViewSize(size, chrome, areas[0].size()));
  if (!isNew) return;  // an open window keeps its place

  // After the open windows that come before it in the order, and before those after it.
  std::vector<QSize> frames;
  // The index of this window among the frames to tile. With "Image 1" and "Corners 1" open, a new
  // "Image 3" gets index 1 of three. The open windows are counted at their present size, but only
  // the new one is moved.
  size_t self = 0;
  for (const std::string& other : Order()) {
    ImageWindow* shown = other == name ? window.data() : Window(other);
    if (!shown) continue;
    if (other == name) self = frames.size();
    frames.push_back(Grow(shown->size(), layout.frame));
  }
  // A name outside the fixed order is tiled after all the others.
  if (std::find(Order().begin(), Order().end(), name) == Order().end()) {
    self = frames.size();
    frames.push_back(Grow(window->size(), layout.frame));
  }
  window->move(TileFrames(areas, frames)[self]);
  window->show();
}

void QtResultWindows::CloseAll() {
  for (auto& [name, window] : m_windows) {
    if (window) window->close();  // deletes it
  }
  m_windows.clear();
}

}  // namespace tessaly::ui
