/*
 * Maps the dialog's messages and yes/no questions to Qt's modal message boxes, each of which
 * blocks the caller until the user has answered.
 */
#include "ui/QtMessageBoxes.h"

#include <QMessageBox>

namespace tessaly::ui {

void QtMessageBoxes::Show(MessageIcon icon, const std::string& caption, const std::string& text) {
  const QString title = QString::fromStdString(caption);
  const QString body = QString::fromStdString(text);
  switch (icon) {
    case MessageIcon::Information:
      QMessageBox::information(m_parent.data(), title, body);
      break;
    case MessageIcon::Warning:
      QMessageBox::warning(m_parent.data(), title, body);
      break;
    case MessageIcon::Error:
      QMessageBox::critical(m_parent.data(), title, body);
      break;
  }
}

bool QtMessageBoxes::AskYesNo(const std::string& caption, const std::string& text) {
  // No is the default button, so Enter pressed without a choice declines, and closing the box with
  // Escape also counts as No.
  return QMessageBox::question(m_parent.data(), QString::fromStdString(caption), QString::fromStdString(text),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace tessaly::ui
