#pragma once
// The sequence list: one view per line, "IMAGE CAMERA.P", in sequence order. Relative paths are taken
// from the list file's folder; '#' starts a comment that runs to the end of the line; blank lines are
// skipped. Paths cannot hold white space.

#include <string>
#include <vector>

#include "files/FileResult.h"

namespace tessaly {

struct SequenceView {
  std::string image;   // as resolved: relative paths joined to the list's folder
  std::string camera;
};

// Every line must hold exactly two paths; an error names the file and the line otherwise. The files
// named are not opened here.
FileResult<std::vector<SequenceView>> ReadSequenceList(const std::string& path);

}  // namespace tessaly
