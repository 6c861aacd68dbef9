/*
 * Declares the MessageBoxes implementation that shows its boxes over a given parent widget.
 */
#pragma once

#include <QPointer>
#include <QWidget>

#include "ui/MessageBoxes.h"

namespace tessaly::ui {

class QtMessageBoxes : public MessageBoxes {
 public:
  explicit QtMessageBoxes(QWidget* parent) : m_parent(parent) {}
  void Show(MessageIcon icon, const std::string& caption, const std::string& text) override;
  bool AskYesNo(const std::string& caption, const std::string& text) override;

 private:
  // Turns null when the widget is deleted; a box opened after that simply has no parent.
  QPointer<QWidget> m_parent;
};

}  // namespace tessaly::ui
