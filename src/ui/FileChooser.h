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
  FileDialogSpec() = default;
  FileDialogSpec(FileDialogMode mode_, std::string defaultExtension_, std::string filter_,
                 std::string leadingFilter_ = std::string())
      : mode(mode_),
        defaultExtension(std::move(defaultExtension_)),
        filter(std::move(filter_)),
        leadingFilter(std::move(leadingFilter_)) {}

  FileDialogMode mode = FileDialogMode::Open;
  std::string defaultExtension;  // without the dot, e.g. "bmp"
  // Alternating names and patterns separated by '|', ending in "||", e.g.
  // "Bitmap Files (*.bmp)|*.bmp|All Files (*.*)|*.*||".
  std::string filter;
  // Entries in the same form shown before those of filter and selected at first, e.g. one for every
  // image format the loader reads; empty for none.
  std::string leadingFilter;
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
