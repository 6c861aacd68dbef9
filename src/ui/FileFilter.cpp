/*
 * Rewrites filter strings for Qt's file dialogs and completes typed file names. A filter is cut at
 * its bars and taken in pairs, and the bracketed end of each name is replaced by the patterns of
 * its partner. The functions keep no state and work on text alone, without looking at the disk.
 */
#include "ui/FileFilter.h"

namespace tessaly::ui {

namespace {

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : text) {
    if (c == separator) {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  // The last part is kept even when empty, so "a|b||" gives four parts: "a", "b" and two empty
  // ones.
  parts.push_back(part);
  return parts;
}

std::string Join(const std::vector<std::string>& parts, const std::string& separator) {
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) text += (i ? separator : "") + parts[i];
  return text;
}

}  // namespace

std::vector<std::string> ToQtFilters(const std::string& filter) {
  std::vector<std::string> fields = Split(filter, '|');
  std::vector<std::string> entries;
  // Fields come in pairs (name, patterns); the empty fields of the closing "||" end the list.
  for (size_t i = 0; i + 1 < fields.size(); i += 2) {
    const std::string& name = fields[i];
    if (name.empty()) break;
    const std::string patterns = Join(Split(fields[i + 1], ';'), " ");
    // Only the last bracket is cut off, so earlier ones remain in the label; "Text" with "*.txt"
    // becomes "Text (*.txt)".
    const size_t open = name.rfind('(');
    const std::string label = open == std::string::npos ? name + " " : name.substr(0, open);
    entries.push_back(label + "(" + patterns + ")");
  }
  return entries;
}

std::string ImageFilesFilter() {
  const std::string patterns = "*.bmp;*.dib;*.png;*.jpg;*.jpeg;*.jpe;*.pbm;*.pgm;*.ppm;*.pnm;*.tif;*.tiff";
  // The single closing bar lets another filter be joined on directly.
  return "Image Files (" + patterns + ")|" + patterns + "|";
}

std::string WithDefaultExtension(const std::string& path, const std::string& extension) {
  if (extension.empty()) return path;
  const size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // Searched in the last component only, so the dot in "run.1/points" does not count as an
  // extension.
  const size_t dot = name.rfind('.');
  // A name ending in a dot, or with no dot after its first character, has no extension.
  if (dot != std::string::npos && dot > 0 && dot + 1 < name.size()) return path;
  // The dot is already there: "pic." with "bmp" becomes "pic.bmp".
  if (!name.empty() && name.back() == '.') return path + extension;
  return path + "." + extension;
}

}  // namespace tessaly::ui
