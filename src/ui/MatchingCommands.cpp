// The commands of the "Matching" group: both matchings, the disparity-gradient filter, "Clear", the
// match files and the pictures with the match vectors.

#include <chrono>
#include <cstdio>

#include "files/MatchFile.h"
#include "ui/BusyCursor.h"
#include "ui/RegularFile.h"
#include "ui/TessalyDlg.h"
#include "workspace/Annotation.h"

namespace tessaly::ui {

namespace {

// In both filters labels and patterns alternate between bars, and a double bar ends the list.
const FileDialogSpec kOpenMatchesSpec{FileDialogMode::Open, "matches",
                                      "Matches File (*.matches)|*.matches|All Files (*.*)|*.*||"};
const FileDialogSpec kSaveMatchesSpec{FileDialogMode::Save, "matches",
                                      "Matches Files (*.matches)|*.matches|All Files (*.*)|*.*||"};

}  // namespace

// A missing image or unreadable parameters end the command before anything is matched or written
// back. Past these checks WriteFields runs in either case, also when the radius is refused and the
// old matches stay.
void TessalyDlg::OnMatchCorrelation() {
  if (!RequireImages({0, 1, 2})) return;
  if (!ReadParameters()) return;
  if (m_detectWindowRadius < m_parameters.windowRadius) {
    // Points found with a smaller radius may lie too close to the border for the correlation window.
    m_services.messages->Show(MessageIcon::Warning, "Warning",
                              "The correlation window radius is larger than at the time of feature detection.\n"
                              "Repeat feature point detection");
  } else {
    CheckGeometry();
    {
      // The block confines the BusyCursor to the matching; it is destroyed before the results are
      // shown and checked.
      BusyCursor busy;
      m_workspace.MatchByCorrelation(m_parameters.windowRadius, m_parameters.correlationThreshold, m_parameters.epipolarDistance2, m_parameters.searchRadius3);
    }
    ShowMatches();
    // Set 3 is the one that each command of this group reads or changes. The -1, which no count
    // can be, stands where OnRemoveInconsistencies passes the number left after filtering.
    CheckMatchCount(m_workspace.GetMatches(3)->Count(), -1);
  }
  WriteFields();
}

void TessalyDlg::OnMatchEpipolarGradient() {
  if (!RequireImages({0, 1, 2})) return;
  // Checked before the parameters are read, because without the derivative images no parameter
  // could make this matching possible.
  if (!m_workspace.DerivativesReady()) {
    // Image 1 or 2 was replaced after the detection, which took the gradients with it.
    ShowMessage(MessageIcon::Warning,
                "Image 1 or 2 has been opened again since the epipolar gradient detection.\n"
                "Repeat feature point detection");
    return;
  }
  if (!ReadParameters()) return;
  CheckGeometry();
  {
    BusyCursor busy;
    // Scale and diameter are those of the detection, whose derivative images the matching reuses.
    m_workspace.MatchByEpipolarGradient(m_parameters.egMatchThreshold, m_parameters.epipolarDistance2, m_parameters.minGradient3,
                                        static_cast<float>(m_detectScale), m_detectFilterDiameter, m_parameters.weightRatio);
  }
  WriteFields();
  ShowMatches();
  CheckMatchCount(m_workspace.GetMatches(3)->Count(), -1);
}

// Needs no images, since it filters the matches already in the set.
void TessalyDlg::OnRemoveInconsistencies() {
  if (!ReadParameters()) return;
  long long elapsed = 0;
  // Taken now because the filter removes matches from this same set.
  const int before = m_workspace.GetMatches(3)->Count();
  {
    BusyCursor busy;
    // The steady clock is not affected by changes of the system time. Only the filter is timed,
    // not the redrawing that follows.
    const auto start = std::chrono::steady_clock::now();
    m_workspace.RemoveInconsistentMatches(m_parameters.neighborsConsidered, m_parameters.consistentNeighbors, m_parameters.dispGradThreshold);
    elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  }
  char text[48];
  // Whole milliseconds, cut off and not rounded: 1.9 ms reads "1 msec". The longest int with its
  // unit takes 17 bytes including the terminator, well within the buffer.
  std::snprintf(text, sizeof text, "%d msec", static_cast<int>(elapsed));
  m_status = text;
  WriteFields();
  ShowMatches();
  // Filtering an empty set loses nothing; what emptied it was said then.
  if (before > 0) CheckMatchCount(before, m_workspace.GetMatches(3)->Count());
}

// The NoMatches warning is withdrawn although the set is now empty, since here the user asked for
// that.
void TessalyDlg::OnClearMatches() {
  m_workspace.GetMatches(3)->RemoveAll();
  ShowMatches();
  SetWarning(Warning::NoMatches, std::nullopt);
}

// Adds to the present matches instead of replacing them. A file that breaks off partway still
// contributes what was read before that point, and the user is told so.
void TessalyDlg::OnAddMatches() {
  std::unique_ptr<FileDialog> dialog = m_services.files->MakeDialog(kOpenMatchesSpec);
  if (const std::optional<std::string> path = dialog->Ask("Open Matches")) {
    FileResult<MatchFileContents> read;
    // The check's answer goes into the same result that ReadMatchFile fills, so the single test
    // below reports a failure of either, and a file that fails the check is not opened for
    // reading.
    read.error = CheckRegularFile(*path);
    if (read.Ok()) {
      BusyCursor busy;
      read = ReadMatchFile(*path);
    }
    if (!read.Ok()) {
      ShowMessage(MessageIcon::Error, "No matches were added.\n" + read.error);
    } else {
      // The number of new matches is the growth of the set, not the number read: if 100 are read
      // and the set grows from 50 to 120, the message says 70 were new.
      const int before = m_workspace.GetMatches(3)->Count();
      m_workspace.AddMatches(read.value.matches);
      if (!read.value.stoppedEarly.empty()) {
        ShowMessage(MessageIcon::Warning,
                    read.value.stoppedEarly + ".\nThe " + std::to_string(read.value.matches.size()) +
                        " matches read before it were taken; " +
                        std::to_string(m_workspace.GetMatches(3)->Count() - before) + " of them were new.");
      }
    }
  }
  // Reached on a cancelled dialog and a failed read as well, so the warning is withdrawn only if
  // the set really holds matches.
  ShowMatches();
  if (m_workspace.GetMatches(3)->Count() > 0) SetWarning(Warning::NoMatches, std::nullopt);
}

void TessalyDlg::OnSaveMatches() {
  std::unique_ptr<FileDialog> dialog = m_services.files->MakeDialog(kSaveMatchesSpec);
  const std::optional<std::string> path = AskSavePath(*dialog, kSaveMatchesSpec, "Save Matches");
  if (!path) return;
  std::string error;
  if (!WriteMatchFile(*path, *m_workspace.GetMatches(3), &error)) {
    ShowMessage(MessageIcon::Error, "The matches were not saved.\n" + error);
  }
}

// Draws a picture for each of the first two images that is loaded, so one image alone still gives
// one picture. Image 3 has none, as the vectors run from image 1 to 2 and from 2 to 3.
void TessalyDlg::OnSaveMatchImages() {
  if (!m_workspace.GetImage(0) && !m_workspace.GetImage(1)) {
    // Called for its message; the result is not needed because both images are known to be
    // missing.
    RequireImages({0, 1});
    return;
  }
  const Matches& matches = *m_workspace.GetMatches(3);
  if (const GrayImage* image1 = m_workspace.GetImage(0)) {
    SavePicture(DrawMatchVectors(*image1, matches, 0), "Save Image 1-2 Match Vectors");
  }
  if (const GrayImage* image2 = m_workspace.GetImage(1)) {
    SavePicture(DrawMatchVectors(*image2, matches, 1), "Save Image 2-3 Match Vectors");
  }
}

}  // namespace tessaly::ui
