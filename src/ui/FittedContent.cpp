#include "ui/FittedContent.h"

#include <algorithm>

#include <QEvent>
#include <QStyle>
#include <QVBoxLayout>

namespace tessaly::ui {

FittedContent::FittedContent(QWidget* content, QWidget* owner) : QScrollArea(owner), m_owner(owner) {
  setFrameShape(QFrame::NoFrame);
  // Tabbing goes from control to control as before; a focused control is scrolled into view.
  setFocusPolicy(Qt::NoFocus);
  setWidgetResizable(false);
  setWidget(content);
  content->installEventFilter(this);
  auto* layout = new QVBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(this);
  Refit();
}

void FittedContent::SetLargestSize(QSize largest) {
  m_largest = largest;
  Refit();
}

bool FittedContent::eventFilter(QObject* watched, QEvent* event) {
  if (watched == widget() && event->type() == QEvent::Resize) Refit();
  return QScrollArea::eventFilter(watched, event);
}

void FittedContent::Refit() {
  // The content's layout fixes its size to this hint, what the controls need (more for a long status text).
  const QSize content = widget()->sizeHint();
  const QSize largest = m_largest.isValid() ? m_largest : content;
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  bool tall = content.height() > largest.height();
  const bool wide = content.width() + (tall ? bar : 0) > largest.width();
  tall = tall || (wide && content.height() + bar > largest.height());
  setVerticalScrollBarPolicy(tall ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(wide ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  m_owner->setFixedSize(std::min(content.width() + (tall ? bar : 0), largest.width()),
                        std::min(content.height() + (wide ? bar : 0), largest.height()));
}

}  // namespace tessaly::ui
