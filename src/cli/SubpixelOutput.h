#pragma once
// --subpixel of match and run: the finished matches refined to sub-pixel, written beside the match file
// as matches-subpixel.txt.

#include <string>

#include "cli/Options.h"
#include "imaging/ImageBuffer.h"
#include "matching/Matches.h"
#include "refine/MatchRefinement.h"

namespace tessaly::cli {

constexpr const char* kSubpixelFileName = "matches-subpixel.txt";

void AddSubpixelOptions(Options& options);
bool SubpixelWanted(const Options& options);
// Checks --subpixel-method; call before any file is read.
void CheckSubpixelOptions(const Options& options);

// The refinement the options ask for, with windows of the window radius.
RefinementParameters SubpixelParameters(const Options& options, int windowRadius);

struct SubpixelCounts {
  int refined = 0;
  int failed = 0;  // records that kept their integer position
};

// Refines every record with windows of the window radius and writes them to `path`; InputError when
// the file cannot be written.
SubpixelCounts WriteSubpixelMatchesOrThrow(const Options& options, const std::string& path, const GrayImage& image1,
                                           const GrayImage& image2, const GrayImage& image3, const Matches& matches,
                                           int windowRadius);

// The folder part of a file path, with its trailing slash ("" for a bare name).
std::string FolderOf(const std::string& path);

}  // namespace tessaly::cli
