#pragma once
// How the dialog asks the user for file names. The program shows Qt file dialogs; tests answer from a
// script. One FileDialog object may be shown several times, so that each showing starts on the name
// chosen in the one before, as the three questions of "Open" do.

#include <memory>
#include <optional>
#include <string>

namespace tessaly::ui {

enum class FileDialogMode { Open, Save };

struct FileDialogSpec {
  FileDialogMode mode = FileDialogMode::Open;
  std::string defaultExtension;  // without the dot, e.g. "bmp"
  // Alternating names and patterns separated by '|', ending in "||", e.g.
  // "Bitmap Files (*.bmp)|*.bmp|All Files (*.*)|*.*||".
  std::string filter;
};

class FileDialog {
 public:
  virtual ~FileDialog() = default;
  // Shows the dialog with this title; the path the user confirmed, or nothing when cancelled. A save
  // dialog returns the name as typed: adding the default extension and asking before overwriting is
  // done by the caller (SaveFileQuestion), the same way for every chooser.
  virtual std::optional<std::string> Ask(const std::string& title) = 0;
};

class FileChooser {
 public:
  virtual ~FileChooser() = default;
  virtual std::unique_ptr<FileDialog> MakeDialog(const FileDialogSpec& form) = 0;
};

}  // namespace tessaly::ui
