#pragma once
// The sequence list: one view per line, "IMAGE CAMERA.P", in sequence order. Relative paths are taken
// from the list file's folder; '#' starts a comment that runs to the end of the line; blank lines are
// skipped. Paths cannot hold white space.

#include <cstdint>
#include <string>
#include <vector>

#include "files/FileResult.h"
#include "files/Sha256.h"

namespace tessaly {

// Bounds of a sequence list: no sequence the tool runs has more views, and a file or a pipe that goes on
// past the bytes is not read on.
constexpr int kSequenceViewLimit = 100000;
constexpr std::uint64_t kSequenceListByteLimit = std::uint64_t{1} << 24;

struct SequenceView {
  std::string image;   // as resolved: relative paths joined to the list's folder
  std::string camera;
};

// Every line must hold exactly two paths; an error names the file and the line otherwise, or the bound
// the list goes past. The files named are not opened here. With digest, the size and SHA-256 of the
// bytes read are set on success (a list given as a pipe cannot be read again to record them).
FileResult<std::vector<SequenceView>> ReadSequenceList(const std::string& path, FileDigest* digest = nullptr);

}  // namespace tessaly
