#pragma once
// File dialog filters and file names: the "Name|patterns|...||" filters of the dialog's questions in
// the form Qt's file dialogs take, and the default extension of a typed name.

#include <string>
#include <vector>

namespace tessaly::ui {

// "Bitmap Files (*.bmp)|*.bmp|JPEG Files (*.jpg;*.jpeg)|*.jpg;*.jpeg||" becomes the entries
// "Bitmap Files (*.bmp)" and "JPEG Files (*.jpg *.jpeg)": the same names, and the patterns inside the
// parentheses, which is where Qt takes them from, separated by blanks.
std::vector<std::string> ToQtFilters(const std::string& filter);

// A filter entry ("Name (patterns)|patterns|") for every image format the loader reads: BMP, PNG,
// JPEG, the PNM family and TIFF.
std::string ImageFilesFilter();

// The name with "." + extension appended when its last component has no extension of its own.
std::string WithDefaultExtension(const std::string& path, const std::string& extension);

}  // namespace tessaly::ui
