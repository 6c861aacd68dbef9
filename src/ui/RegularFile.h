#pragma once
// The dialog reads regular files only: a pipe with no writer would block the window for ever, and a
// device may never end. Checked by name, without opening.

#include <string>

namespace tessaly::ui {

// Empty when path names a regular file (or nothing: the reader then says it cannot open it); otherwise
// "<path>: is not a regular file" or the like.
std::string CheckRegularFile(const std::string& path);

}  // namespace tessaly::ui
