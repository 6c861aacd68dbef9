#pragma once
// The bound on image size: every image is measured from its file's header before any pixel is decoded,
// and one above --max-megapixels is refused with the memory the run would need, instead of exhausting
// the machine.

#include <string>
#include <vector>

#include "cli/Options.h"
#include "workspace/MemoryEstimate.h"

namespace tessaly::cli {

void AddImageLimitOption(Options& options);

// Reads the headers of the images (in slot order: images 1, 2, 3; an empty path is no image). A file that
// is no image this tool reads, or an image above the limit, is an InputError naming the file; the latter
// names the size, the estimate of the planned work's memory and the option.
void CheckImagesOrThrow(const Options& options, const std::vector<std::string>& paths, const PlannedWork& work);

}  // namespace tessaly::cli
