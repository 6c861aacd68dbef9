#pragma once
// The pictures for people beside the result pictures: the montage of a run and the error histogram
// of eval, written atomically like every other file.

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "matching/Matches.h"
#include "workspace/ImageTriplet.h"

namespace tessaly::cli {

// Throws InputError naming the file when the colour picture cannot be encoded or written.
void WriteColourPictureOrThrow(const std::string& path, const cv::Mat& picture);

// The three images of the workspace side by side with a line through the points of each match,
// coloured by the match's error against the cameras when three camera files are given.
void WriteMontageOrThrow(const std::string& path, const ImageTriplet& workspace, const Matches& matches,
                         const std::vector<std::string>& cameraPaths);

}  // namespace tessaly::cli
