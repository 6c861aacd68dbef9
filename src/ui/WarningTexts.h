#pragma once
// The dialog's words for results that cannot be right. The rules that decide them are the command
// line's (evaluation/RunWarnings); these texts name the dialog's controls instead of its options.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "evaluation/RunWarnings.h"

namespace tessaly::ui {

// Images 1 and 2 with their feature point counts (nothing for an image not loaded): the images with too
// few points for matching, naming "Auto".
std::optional<std::string> FewPointsText(const std::array<std::optional<int>, 2>& counts, PointSource source);

// F and T that disagree. tensorFileOrder: whether the tensor file was read with "PVT Tensor" checked;
// nothing when T was derived from cameras, where the order of a file plays no part.
std::optional<std::string> GeometryText(const GeometryAgreement& agreement, std::optional<bool> tensorFileOrder);

// 0 matches: which step lost them, as StepThatLostMatches found it.
std::optional<std::string> NoMatchText(MatchLoss loss, int points1, int points2, int matchesBeforeFilter,
                                       PointSource source);

// The question before reading an image above the bound: its size and the memory the dialog would need.
std::string OversizeImageQuestion(int image, const std::string& path, int width, int height,
                                  std::uint64_t estimatedBytes);

}  // namespace tessaly::ui
