#include "ui/QtFileChooser.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QStringList>
#include <QTimer>

#include "ui/FileFilter.h"

namespace tessaly::ui {

namespace {

class QtFileDialog : public FileDialog {
 public:
  QtFileDialog(QWidget* parent, const FileDialogSpec& form) : m_dialog(parent) {
    m_dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // Overwriting is asked by the caller after it has added the default extension, so that the
    // question names the file that will really be written.
    m_dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (form.mode == FileDialogMode::Save) {
      m_dialog.setAcceptMode(QFileDialog::AcceptSave);
      m_dialog.setFileMode(QFileDialog::AnyFile);
    } else {
      m_dialog.setAcceptMode(QFileDialog::AcceptOpen);
      m_dialog.setFileMode(QFileDialog::ExistingFile);
    }
    QStringList filters;
    for (const std::string* list : {&form.leadingFilter, &form.filter}) {
      for (const std::string& entry : ToQtFilters(*list)) filters << QString::fromStdString(entry);
    }
    m_dialog.setNameFilters(filters);  // the first entry is selected
  }

  std::optional<std::string> Ask(const std::string& title) override {
    m_dialog.setWindowTitle(QString::fromStdString(title));
    // The name chosen in the previous showing stands pre-filled; the filter last used stays selected.
    if (!m_lastChoice.isEmpty()) m_dialog.selectFile(m_lastChoice);
    // Selected once the dialog is up, so that a typed name replaces it instead of being appended to it.
    QTimer::singleShot(0, &m_dialog, [this] {
      if (auto* name = m_dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name->selectAll();
    });
    if (m_dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = m_dialog.selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    m_lastChoice = files.first();
    return m_lastChoice.toStdString();
  }

 private:
  QFileDialog m_dialog;
  QString m_lastChoice;
};

}  // namespace

std::unique_ptr<FileDialog> QtFileChooser::MakeDialog(const FileDialogSpec& form) {
  return std::make_unique<QtFileDialog>(m_parent.data(), form);
}

}  // namespace tessaly::ui
