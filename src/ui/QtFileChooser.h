#pragma once
// File questions as Qt file dialogs, with Qt's own dialog so that names, filters and the pre-filled
// name behave the same on every desktop.

#include <QPointer>
#include <QWidget>

#include "ui/FileChooser.h"

namespace tessaly::ui {

class QtFileChooser : public FileChooser {
 public:
  explicit QtFileChooser(QWidget* parent) : m_parent(parent) {}
  std::unique_ptr<FileDialog> MakeDialog(const FileDialogSpec& form) override;

 private:
  QPointer<QWidget> m_parent;
};

}  // namespace tessaly::ui
