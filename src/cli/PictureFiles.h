#pragma once
// Writing gray pictures from the command line: encoded by the name's extension (PNG, BMP, ...) and
// put in place atomically, like every other file the tool writes.

#include <string>

#include "imaging/ImageBuffer.h"
#include "pipeline/OutputFolder.h"  // MakeFolderOrThrow, which the commands that write pictures use

namespace tessaly::cli {

// Throws InputError naming the file when the picture cannot be encoded or written.
void WritePictureOrThrow(const std::string& path, const GrayImage& image);

}  // namespace tessaly::cli
