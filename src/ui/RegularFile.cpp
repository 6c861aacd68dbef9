/*
 * Classifies a path by the mode that stat reports, so a link is judged by the file it leads to.
 */
#include "ui/RegularFile.h"

#include <sys/stat.h>

namespace tessaly::ui {

std::string CheckRegularFile(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return {};
  if (S_ISDIR(info.st_mode)) return path + ": is a folder, not a file";
  return path + ": is not a regular file (the dialog reads only files, not pipes or devices)";
}

}  // namespace tessaly::ui
