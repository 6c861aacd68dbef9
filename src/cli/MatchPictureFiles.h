#pragma once
// The pictures for people beside the result pictures: the montage of a run and the error histogram
// of eval, written atomically like every other file.

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "evaluation/MatchMontage.h"
#include "matching/Matches.h"
#include "workspace/ImageTriplet.h"

namespace tessaly::cli {

// Throws InputError naming the file when the colour picture cannot be encoded or written.
void WriteColourPictureOrThrow(const std::string& path, const cv::Mat& picture);

// The three images of the workspace side by side with a line through the points of each match (an
// even subset of a large set), coloured by the match's error against the cameras when three camera
// files are given. Returns the montage's caption lines (what it draws, the errors).
std::vector<std::string> WriteMontageOrThrow(const std::string& path, const ImageTriplet& workspace,
                                             const Matches& matches, const std::vector<std::string>& cameraPaths,
                                             const MontageOptions& options = {});

}  // namespace tessaly::cli
