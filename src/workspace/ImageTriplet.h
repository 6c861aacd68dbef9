#pragma once
// The workspace: the three gray images, the detectors of images 1 and 2, their feature point lists and
// the match set with F and T. Every dialog command and every command-line step goes through it.
// Operations whose images or detectors are missing do nothing; callers check GetImage() to say why.
// An allocation that fails inside an operation throws OutOfMemory naming the step and the image
// ("out of memory detecting corners in image 1, 6000 x 4000"); the workspace stays usable.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "detection/CornerDetector.h"
#include "detection/EpCornerDetector.h"
#include "imaging/ImageBuffer.h"
#include "matching/Matches.h"
#include "imaging/FeaturePoint.h"

namespace tessaly {

class ImageTriplet {
 public:
  ImageTriplet();
  virtual ~ImageTriplet();
  ImageTriplet(const ImageTriplet&) = delete;
  ImageTriplet& operator=(const ImageTriplet&) = delete;

  // index 0..2 = image 1..3. Images 1 and 2 get a new corner detector of the image's size; their
  // epipolar-gradient detectors are dropped and made again, for the new size and with F (image 1) or
  // its transpose (image 2), when an epipolar-gradient detection first needs them. Lists and matches
  // stay.
  void SetImage(int index, GrayImage image);
  const GrayImage* GetImage(int index) const;           // nullptr if the slot is empty
  FeaturePointList* GetFeatureList(int index);          // 0 or 1; nullptr otherwise
  const FeaturePointList* GetFeatureList(int index) const;
  Matches* GetMatches(int viewCount);                   // 3; nullptr otherwise
  const Matches* GetMatches(int viewCount) const;

  void DetectHarris(float threshold1, float threshold2, int border);
  // The same with each image's threshold given or chosen by count; returns what was chosen (both
  // thresholds in force, so a plain DetectHarris with them gives the same points).
  std::array<CornerCountChoice, 2> DetectHarris(const CornerSelection& image1, const CornerSelection& image2,
                                                int border);
  // The thresholds that DetectHarris would choose for these counts on the loaded images 1 and 2,
  // without touching the lists; nothing when either image is missing.
  std::optional<std::array<CornerCountChoice, 2>> ChooseHarrisThresholds(std::int64_t count1, std::int64_t count2,
                                                                        int border) const;
  void DetectEpipolarGradient(float scale, int filterDiameter, float threshold, int border, int lineSkip,
                              int columnSkip, bool replace);
  void RemoveDuplicateFeatures();
  // The derivative images of images 1 and 2 as an epipolar-gradient detection makes them, without
  // detecting: for the epipolar-gradient matcher on points found otherwise.
  void ComputeDerivativeImages(float scale, int filterDiameter);

  // interiorPeak: drop a match whose image-3 best lies on the rim of the search square.
  void MatchByCorrelation(int windowRadius, float threshold, float epipolarDistance, int searchRadius3,
                          bool interiorPeak = false);
  void RemoveInconsistentMatches(int neighbors, int consistentNeighbors, float threshold);
  void MatchByEpipolarGradient(float threshold, float epipolarDistance, float minGradient3, float scale,
                               int filterDiameter, float weightRatio);

  // Installs F and T in the match set. Epipolar-gradient detectors that exist get the new epipolar
  // lines before their next detection; the per-pixel line set-up is never made for a run that does
  // not detect by epipolar gradient.
  void SetGeometry(const float T[27], const float F[9]);
  bool GeometryKnown() const { return m_geometryKnown; }
  void AddMatches(const std::vector<Match>& list);

  // Whether an epipolar-gradient detection has run since the detectors of images 1 and 2 were made,
  // so that their derivative images are those of the current images.
  bool DerivativesReady() const;

  // 0 or 1; nullptr until an epipolar-gradient detection has made the detector for the slot's image.
  const EpCornerDetector* GetEpDetector(int index) const;

 private:
  std::string Step(const std::string& doing, int index) const;  // "doing in image 2, W x H"

  std::array<std::optional<GrayImage>, 3> m_images;
  std::array<std::unique_ptr<CornerDetector>, 2> m_cornerDetectors;
  std::array<std::unique_ptr<EpCornerDetector>, 2> m_epDetectors;
  std::array<FeaturePointList, 2> m_featureLists;
  Matches m_matches;
  bool m_geometryKnown = false;
  std::array<bool, 2> m_derivativesReady{{false, false}};
  // Whether an existing epipolar-gradient detector still needs the epipolar lines of the installed F.
  std::array<bool, 2> m_linesPending{{false, false}};

  // The epipolar-gradient detector of slot index, made for its image (and given the installed
  // geometry) if it does not exist yet, with its epipolar lines brought up to date.
  EpCornerDetector& PrepareEpDetector(int index);
  EpCornerDetector& MakeEpDetector(int index);  // PrepareEpDetector's work, without naming the step
};

}  // namespace tessaly
