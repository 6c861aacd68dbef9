// The commands of the "Featur Point Detection" group: the three detections, "Clear", the feature point
// files and the pictures with the feature points.

#include <climits>
#include <cmath>

#include "files/FeaturePointFile.h"
#include "ui/BusyCursor.h"
#include "ui/ControlIds.h"
#include "ui/RegularFile.h"
#include "ui/TessalyDlg.h"
#include "workspace/Annotation.h"

namespace tessaly::ui {

namespace {

// The scale as a whole number, its fraction cut off towards zero (2.9 gives 2, -1.5 gives -1).
// 2147483520 is the largest float an int holds; beyond it the value saturates.
int TruncatedScale(float scale) {
  // The negated test also catches NaN, for which the comparison is false; NaN is not below zero
  // either, so it gives INT_MAX. Casting such values to int would be undefined behaviour.
  if (!(std::fabs(scale) <= 2147483520.0f)) return scale < 0 ? INT_MIN : INT_MAX;
  return static_cast<int>(scale);
}

const FileDialogSpec kLoadCornersSpec{FileDialogMode::Open, "corners",
                                      "Corners File (*.corners)|*.corners|All Files (*.*)|*.*||"};
const FileDialogSpec kSaveCornersSpec{FileDialogMode::Save, "corners",
                                      "Corners Files (*.corners)|*.corners|All Files (*.*)|*.*||"};

}  // namespace

// The checks come first, so a missing image or a field that cannot be read ends the command before
// the detection starts.
void TessalyDlg::OnDetectHarris() {
  if (!RequireImages({0, 1})) return;
  if (!ReadParameters()) return;
  {
    BusyCursor busy;
    m_workspace.DetectHarris(m_parameters.harrisThreshold1, m_parameters.harrisThreshold2, m_parameters.windowRadius);
  }
  // Remembers the radius these points were detected with, since the field can be edited
  // afterwards.
  m_detectWindowRadius = m_parameters.windowRadius;
  WriteFields();
  ShowCorners();
  CheckFeaturePointCounts(PointSource::Detection);
}

void TessalyDlg::OnDetectEpipolarGradient() {
  if (!RequireImages({0, 1})) return;
  if (!ReadParameters() || !DetectorValuesInRange()) return;
  DetectEpipolarGradient(true);
  RecordEpipolarGradientDetection();
}

void TessalyDlg::OnDetectCombined() {
  if (!RequireImages({0, 1})) return;
  if (!ReadParameters() || !DetectorValuesInRange()) return;
  {
    BusyCursor busy;
    m_workspace.DetectHarris(m_parameters.harrisThreshold1, m_parameters.harrisThreshold2, m_parameters.windowRadius);
  }
  // Harris has to run first: false makes this pass add its points to those already in the lists,
  // whereas OnDetectEpipolarGradient passes true to replace them.
  DetectEpipolarGradient(false);
  // Both detectors can find the same position, so the merged lists are thinned before the points
  // are shown and counted.
  m_workspace.RemoveDuplicateFeatures();
  RecordEpipolarGradientDetection();
}

void TessalyDlg::DetectEpipolarGradient(bool replace) {
  BusyCursor busy;
  m_workspace.DetectEpipolarGradient(m_parameters.derivativeScale, m_parameters.filterDiameter, m_parameters.egDetectThreshold, m_parameters.windowRadius,
                                     m_parameters.lineSkip, m_parameters.columnSkip, replace);
}

// Common ending of the two commands that use the epipolar gradient, called once the points are in
// place. It keeps the settings of this detection apart from m_parameters, which a later read can
// change.
void TessalyDlg::RecordEpipolarGradientDetection() {
  EnableButton(kMatchEpipolarGradient, true);
  m_detectWindowRadius = m_parameters.windowRadius;
  m_detectFilterDiameter = m_parameters.filterDiameter;
  // A scale of 2.9 is recorded as 2, although the detection itself was given 2.9.
  m_detectScale = TruncatedScale(m_parameters.derivativeScale);
  WriteFields();
  ShowCorners();
  CheckFeaturePointCounts(PointSource::Detection);
}

// Needs no images and does not read the fields, so the radius recorded is the one m_parameters
// holds at this moment, not a number typed since.
void TessalyDlg::OnClearFeaturePoints() {
  m_workspace.GetFeatureList(0)->Clear();
  m_workspace.GetFeatureList(1)->Clear();
  ShowCorners();
  m_detectWindowRadius = m_parameters.windowRadius;
  SetWarning(Warning::FewPoints, std::nullopt);
  SetWarning(Warning::NoMatches, std::nullopt);
}

// The lists are emptied before the first question, so a cancelled question or an unreadable file
// leaves that image without points rather than with its earlier ones. The images are handled
// independently: a failure for image 1 still leads on to the question for image 2.
void TessalyDlg::OnLoadFeaturePoints() {
  if (!RequireImages({0, 1})) return;
  if (!ReadParameters()) return;
  m_workspace.GetFeatureList(0)->Clear();
  m_workspace.GetFeatureList(1)->Clear();
  std::unique_ptr<FileDialog> dialog = m_services.files->MakeDialog(kLoadCornersSpec);
  for (int k = 0; k < 2; ++k) {
    const std::string image = "image " + std::to_string(k + 1);
    const std::optional<std::string> path = dialog->Ask("Open Corner File for Image " + std::to_string(k + 1));
    if (!path) continue;
    const GrayImage& bounds = *m_workspace.GetImage(k);
    FileResult<FeaturePointFileContents> read;
    // The file check fills the same error field as the reader, so one test below reports either
    // failure, and a refused path is not passed to the reader.
    read.error = CheckRegularFile(*path);
    if (read.Ok()) {
      BusyCursor busy;
      read = ReadFeaturePointFile(*path, bounds.Width(), bounds.Height(), m_parameters.windowRadius);
    }
    if (!read.Ok()) {
      ShowMessage(MessageIcon::Error, "No feature points were loaded for " + image + ".\n" + read.error);
      continue;
    }
    *m_workspace.GetFeatureList(k) = std::move(read.value.points);
    // An early stop is not a failure: the points before it are already in the list, which is why
    // the count is taken from there and not from the moved-from result.
    if (!read.value.stoppedEarly.empty()) {
      ShowMessage(MessageIcon::Warning, read.value.stoppedEarly + ".\nThe " +
                                            std::to_string(m_workspace.GetFeatureList(k)->Count()) +
                                            " feature points read before it were loaded for " + image + ".");
    }
    if (const int dropped = read.value.duplicatesDropped; dropped > 0) {
      ShowMessage(MessageIcon::Warning, *path + ": " + std::to_string(dropped) + " point" + (dropped == 1 ? "" : "s") +
                                            " at a position read before dropped (each position is kept once).");
    }
  }
  m_detectWindowRadius = m_parameters.windowRadius;
  ShowCorners();
  CheckFeaturePointCounts(PointSource::Files);
}

// A cancelled question or a failed write for image 1 does not keep image 2 from being saved.
void TessalyDlg::OnSaveFeaturePoints() {
  std::unique_ptr<FileDialog> dialog = m_services.files->MakeDialog(kSaveCornersSpec);
  for (int k = 0; k < 2; ++k) {
    const std::optional<std::string> path =
        AskSavePath(*dialog, kSaveCornersSpec, "Save Image " + std::to_string(k + 1) + " Feature Points");
    if (!path) continue;
    std::string error;
    if (!WriteFeaturePointFile(*path, *m_workspace.GetFeatureList(k), &error)) {
      ShowMessage(MessageIcon::Error,
                  "The feature points of image " + std::to_string(k + 1) + " were not saved.\n" + error);
    }
  }
}

void TessalyDlg::OnSaveFeatureImages() {
  // Each picture needs its own image; a missing one is skipped with its question.
  if (!m_workspace.GetImage(0) && !m_workspace.GetImage(1)) {
    RequireImages({0, 1});
    return;
  }
  for (int k = 0; k < 2; ++k) {
    const GrayImage* image = m_workspace.GetImage(k);
    if (!image) continue;
    SavePicture(DrawFeaturePoints(*image, *m_workspace.GetFeatureList(k)),
                "Save Image " + std::to_string(k + 1) + " Feature Points");
  }
}

}  // namespace tessaly::ui
