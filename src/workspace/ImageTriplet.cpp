/*
 * Holds the images, detectors, point lists and match set of one run and hands each step its inputs
 * from them. Setting an image prepares its slot, detection fills the two point lists, and matching
 * works from those lists and the three images on the one match set. Epipolar-gradient detectors
 * are made late, so flags for each slot record whether an existing detector still has to take the
 * installed F and whether its derivative images belong to the current image. Epipolar-gradient
 * matching therefore needs a detection or ComputeDerivativeImages after the last change of image 1
 * or 2.
 */
#include "workspace/ImageTriplet.h"

#include <unordered_set>

#include "imaging/OutOfMemory.h"

namespace tessaly {

ImageTriplet::ImageTriplet() = default;
ImageTriplet::~ImageTriplet() = default;

namespace {
// The nine values are a 3 x 3 matrix row by row, so entry 1 of the result is F[3], the start of
// the second row. Transposing swaps the roles of images 1 and 2.
std::array<float, 9> Transpose(const std::array<float, 9>& F) {
  return {F[0], F[3], F[6], F[1], F[4], F[7], F[2], F[5], F[8]};
}
}  // namespace

void ImageTriplet::SetImage(int index, GrayImage image) {
  // A bad index or an empty image changes nothing: the slot keeps the image and detectors it had.
  if (index < 0 || index > 2 || image.Empty()) return;
  // The size is read before the image is moved into its slot.
  const int width = image.Width(), height = image.Height();
  m_images[static_cast<size_t>(index)] = std::move(image);
  if (index > 1) return;
  const size_t slot = static_cast<size_t>(index);
  // Without memory for its detector the slot is left empty rather than half made.
  RunStep(ImageStep("preparing the corner detector", index, width, height), [&] {
    try {
      m_cornerDetectors[slot] = std::make_unique<CornerDetector>(width, height);
    } catch (...) {
      // With the image gone GetImage returns nullptr, so detections and matchers return early
      // instead of reaching for a detector that does not exist.
      m_images[slot].reset();
      m_cornerDetectors[slot].reset();
      m_epDetectors[slot].reset();
      throw;
    }
  });
  // The epipolar-gradient detector (seven float images and the line set-up) is made when a detection
  // first needs it: a run that detects corners only never pays for it.
  m_epDetectors[slot].reset();
  m_linesPending[slot] = false;
  m_derivativesReady[slot] = false;
}

std::string ImageTriplet::Step(const std::string& doing, int index) const {
  const GrayImage* image = GetImage(index);
  return ImageStep(doing, index, image ? image->Width() : 0, image ? image->Height() : 0);
}

EpCornerDetector& ImageTriplet::PrepareEpDetector(int index) {
  // The lambda spells out its reference return type because a deduced one would be a value, a copy
  // of the detector.
  return RunStep(Step("preparing the epipolar-gradient detector", index),
                 [&]() -> EpCornerDetector& { return MakeEpDetector(index); });
}

EpCornerDetector& ImageTriplet::MakeEpDetector(int index) {
  const size_t slot = static_cast<size_t>(index);
  if (!m_epDetectors[slot]) {
    const GrayImage& image = *m_images[slot];
    m_epDetectors[slot] = std::make_unique<EpCornerDetector>(image.Width(), image.Height());
    // A detector made after SetGeometry still has to take F. One made before it has nothing to
    // take yet, and SetGeometry marks it later.
    m_linesPending[slot] = m_geometryKnown;
  }
  if (m_linesPending[slot]) {
    const std::array<float, 9> F = m_matches.CopyFundamentalMatrix();
    // The pointers lead to a local and a temporary that do not outlast this block, so the detector
    // must be done with them when it returns.
    m_epDetectors[slot]->SetEpipolarGeometry(index == 0 ? F.data() : Transpose(F).data());
    // Cleared last: if setting the lines throws, they stay pending and the next call tries again.
    m_linesPending[slot] = false;
  }
  return *m_epDetectors[slot];
}

const GrayImage* ImageTriplet::GetImage(int index) const {
  // The range is tested first, so a bad index never reaches the array.
  if (index < 0 || index > 2 || !m_images[static_cast<size_t>(index)]) return nullptr;
  return &*m_images[static_cast<size_t>(index)];
}

FeaturePointList* ImageTriplet::GetFeatureList(int index) {
  return index == 0 || index == 1 ? &m_featureLists[static_cast<size_t>(index)] : nullptr;
}

const FeaturePointList* ImageTriplet::GetFeatureList(int index) const {
  return index == 0 || index == 1 ? &m_featureLists[static_cast<size_t>(index)] : nullptr;
}

Matches* ImageTriplet::GetMatches(int viewCount) { return viewCount == 3 ? &m_matches : nullptr; }
const Matches* ImageTriplet::GetMatches(int viewCount) const { return viewCount == 3 ? &m_matches : nullptr; }

void ImageTriplet::DetectHarris(float threshold1, float threshold2, int border) {
  if (!GetImage(0) || !GetImage(1)) return;
  // SetImage makes the detectors from a size alone, so they are pointed at the stored images here.
  m_cornerDetectors[0]->SetSource(GetImage(0));
  m_cornerDetectors[1]->SetSource(GetImage(1));
  RunStep(Step("detecting corners", 0), [&] { m_cornerDetectors[0]->Detect(m_featureLists[0], threshold1, border); });
  RunStep(Step("detecting corners", 1), [&] { m_cornerDetectors[1]->Detect(m_featureLists[1], threshold2, border); });
}

std::array<CornerCountChoice, 2> ImageTriplet::DetectHarris(const CornerSelection& image1,
                                                            const CornerSelection& image2, int border) {
  // With an image missing the caller gets two default choices and the lists stay as they were.
  if (!GetImage(0) || !GetImage(1)) return {};
  m_cornerDetectors[0]->SetSource(GetImage(0));
  m_cornerDetectors[1]->SetSource(GetImage(1));
  const CornerCountChoice first = RunStep(Step("detecting corners", 0), [&] {
    return m_cornerDetectors[0]->Detect(m_featureLists[0], image1, border);
  });
  const CornerCountChoice second = RunStep(Step("detecting corners", 1), [&] {
    return m_cornerDetectors[1]->Detect(m_featureLists[1], image2, border);
  });
  return {first, second};
}

std::optional<std::array<CornerCountChoice, 2>> ImageTriplet::ChooseHarrisThresholds(std::int64_t count1,
                                                                                     std::int64_t count2,
                                                                                     int border) const {
  if (!GetImage(0) || !GetImage(1)) return std::nullopt;
  std::array<CornerCountChoice, 2> choices;
  // A detection by count on a detector of its own, strip by strip: no whole response image is formed.
  for (int k = 0; k < 2; ++k) {
    // The local detector and the discarded list keep the workspace's own detectors and points out
    // of this trial.
    const GrayImage& image = *GetImage(k);
    CornerDetector detector(image.Width(), image.Height());
    detector.SetSource(&image);
    CornerSelection selection;
    selection.count = k == 0 ? count1 : count2;
    FeaturePointList kept;
    choices[static_cast<size_t>(k)] = detector.Detect(kept, selection, border);
  }
  return choices;
}

void ImageTriplet::DetectEpipolarGradient(float scale, int filterDiameter, float threshold, int border,
                                          int lineSkip, int columnSkip, bool replace) {
  if (!GetImage(0) || !GetImage(1)) return;
  // Values below 1 end the call before a detector is made or a list is changed.
  if (filterDiameter < 1 || lineSkip < 1 || columnSkip < 1) return;
  // Both detectors are made before either list is touched, so running out of memory here loses no
  // points.
  EpCornerDetector& detector1 = PrepareEpDetector(0);
  EpCornerDetector& detector2 = PrepareEpDetector(1);
  detector1.LoadSource(*GetImage(0));
  detector2.LoadSource(*GetImage(1));
  RunStep(Step("detecting epipolar-gradient points", 0), [&] {
    detector1.Detect(m_featureLists[0], scale, filterDiameter, threshold, border, lineSkip, columnSkip, replace);
  });
  // Image 2 is always scanned at every line and column.
  RunStep(Step("detecting epipolar-gradient points", 1), [&] {
    detector2.Detect(m_featureLists[1], scale, filterDiameter, threshold, border, 1, 1, replace);
  });
  // Reached only when both detections have returned.
  m_derivativesReady = {true, true};
}

void ImageTriplet::ComputeDerivativeImages(float scale, int filterDiameter) {
  if (!GetImage(0) || !GetImage(1) || filterDiameter < 1) return;
  for (int k = 0; k < 2; ++k) {
    EpCornerDetector& detector = PrepareEpDetector(k);
    detector.LoadSource(*GetImage(k));
    detector.ComputeDerivatives(scale, filterDiameter);
  }
  // These are the flags a detection sets, so MatchByEpipolarGradient then also accepts points that
  // came from DetectHarris.
  m_derivativesReady = {true, true};
}

void ImageTriplet::RemoveDuplicateFeatures() {
  // Same result as comparing each point with every later one: the first occurrence stays.
  for (FeaturePointList& list : m_featureLists) {
    // Each list has its own set: the same position in images 1 and 2 is no duplicate.
    std::unordered_set<unsigned long long> seen;
    seen.reserve(static_cast<size_t>(list.Count()));
    list.RemoveIf([&seen](const FeaturePoint& p) {
      // x fills the upper 32 bits and y the lower: (3, 5) gives 3 * 2^32 + 5 = 12884901893. The
      // cast through unsigned keeps a negative y from spreading its sign bits over x. Only the
      // position counts, not anything else a point carries.
      const unsigned long long key =
          (static_cast<unsigned long long>(static_cast<unsigned>(p.x)) << 32) | static_cast<unsigned>(p.y);
      return !seen.insert(key).second;
    });
  }
}

void ImageTriplet::MatchByCorrelation(int windowRadius, float threshold, float epipolarDistance,
                                      int searchRadius3, bool interiorPeak) {
  if (!GetImage(0) || !GetImage(1) || !GetImage(2)) return;
  // On an early return the match set keeps whatever it held before.
  if (m_featureLists[0].Empty() || m_featureLists[1].Empty()) return;
  RunStep("matching by correlation", [&] {
    m_matches.MatchByCorrelation(*GetImage(0), *GetImage(1), *GetImage(2), m_featureLists[0], m_featureLists[1],
                                 windowRadius, threshold, epipolarDistance, searchRadius3, interiorPeak);
  });
}

// Works on the match set alone, so unlike the matchers it asks for no images.
void ImageTriplet::RemoveInconsistentMatches(int neighbors, int consistentNeighbors, float threshold) {
  RunStep("removing inconsistent matches", [&] {
    m_matches.RemoveInconsistentMatches(neighbors, consistentNeighbors, threshold);
  });
}

void ImageTriplet::MatchByEpipolarGradient(float threshold, float epipolarDistance, float minGradient3,
                                           float scale, int filterDiameter, float weightRatio) {
  // DerivativesReady also ensures that both detectors exist, which the dereferences below rely on.
  if (!GetImage(0) || !GetImage(1) || !GetImage(2) || !DerivativesReady() || filterDiameter < 1) return;
  RunStep("matching by epipolar gradient", [&] {
    m_matches.MatchByEpipolarGradient(*GetImage(0), *GetImage(1), *GetImage(2), m_epDetectors[0]->GetDerivativeX(),
                                      m_epDetectors[0]->GetDerivativeY(), m_epDetectors[1]->GetDerivativeX(),
                                      m_epDetectors[1]->GetDerivativeY(), m_featureLists[0], m_featureLists[1],
                                      threshold, epipolarDistance, minGradient3, scale, filterDiameter,
                                      weightRatio);
  });
}

// A slot without a detector gets false here; MakeEpDetector learns of F through m_geometryKnown
// when it makes one. A second call marks existing detectors again, so a changed F reaches them
// too.
void ImageTriplet::SetGeometry(const float T[27], const float F[9]) {
  m_matches.SetFundamentalMatrix(F);
  m_matches.SetTrifocalTensor(T);
  // Detectors that exist take the new lines before their next detection (PrepareEpDetector); their
  // derivative images, and so the epipolar-gradient matching, do not depend on F.
  m_linesPending = {m_epDetectors[0] != nullptr, m_epDetectors[1] != nullptr};
  m_geometryKnown = true;
}

void ImageTriplet::AddMatches(const std::vector<Match>& list) { m_matches.AddMatches(list); }

bool ImageTriplet::DerivativesReady() const {
  // The pointers are tested besides the flags because SetImage, when it fails, drops a detector
  // without clearing its flag.
  return m_epDetectors[0] && m_epDetectors[1] && m_derivativesReady[0] && m_derivativesReady[1];
}

const EpCornerDetector* ImageTriplet::GetEpDetector(int index) const {
  return index == 0 || index == 1 ? m_epDetectors[static_cast<size_t>(index)].get() : nullptr;
}

}  // namespace tessaly
