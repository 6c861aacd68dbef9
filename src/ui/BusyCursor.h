#pragma once
// Shows the wait cursor over the whole application while a long command runs.

#include <QApplication>
#include <QCursor>

namespace tessaly::ui {

class BusyCursor {
 public:
  BusyCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace tessaly::ui
