#pragma once
// The dialog's controls inside a frameless scroll area. Wherever they fit, the window is exactly as
// large as the controls and nothing scrolls; on a screen smaller than that (a netbook, a laptop at
// 150 % scaling) the window keeps to the screen and the controls scroll inside it, so that every field
// and button can still be reached.

#include <QScrollArea>
#include <QSize>

namespace tessaly::ui {

class FittedContent : public QScrollArea {
 public:
  // Takes content and fills owner (a window) with it; owner's size follows content's from then on.
  FittedContent(QWidget* content, QWidget* owner);

  // The largest size of owner's inside (its frame left out); an invalid size sets no limit.
  void SetLargestSize(QSize largest);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Refit();

  QWidget* m_owner;
  QSize m_largest;
};

}  // namespace tessaly::ui
