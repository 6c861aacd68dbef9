// The display routines of the result windows and the status line, and the export of their pictures.

#include <cstdio>

#include <QFileInfo>

#include <opencv2/imgcodecs.hpp>

#include "files/AtomicFile.h"
#include "ui/FileFilter.h"
#include "ui/TessalyDlg.h"
#include "workspace/Annotation.h"

namespace tessaly::ui {

namespace {

// The text is cut to 95 characters. The callers pass a literal with as many %d as there are
// numbers.
std::string Format(const char* format, int a) {
  char text[96];
  std::snprintf(text, sizeof text, format, a);
  return text;
}

std::string Format(const char* format, int a, int b) {
  char text[96];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

// Takes the part from the last dot of the file name alone, dot included: "a.b/pic.old.bmp" gives
// ".bmp". A name without a dot, or with its only dot in front as in ".bmp", gives an empty string.
std::string Extension(const std::string& path) {
  const std::string name = QFileInfo(QString::fromStdString(path)).fileName().toStdString();
  const size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
}

}  // namespace

void TessalyDlg::ShowImages() {
  for (int k = 0; k < 3; ++k) {
    // An empty slot is passed over and the others keep their number: with only the third image
    // loaded, the one window shown is "Image 3".
    if (const GrayImage* image = m_workspace.GetImage(k)) {
      m_services.windows->Show("Image " + std::to_string(k + 1), k + 1, *image);
    }
  }
}

void TessalyDlg::ShowCorners() {
  // An image that is not loaded keeps the count 0 in the status line.
  int counts[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    const GrayImage* image = m_workspace.GetImage(k);
    if (!image) continue;
    const FeaturePointList& points = *m_workspace.GetFeatureList(k);
    m_services.windows->ShowMarked("Corners " + std::to_string(k + 1), k + 1, DrawFeaturePoints(*image, points),
                                   *image, ScreenMarks::Points(points));
    counts[k] = points.Count();
  }
  // The status text has to be set before WriteFields, which copies it to the label.
  m_status = Format("Image 1 : %d corners, Image 2 : %d corners", counts[0], counts[1]);
  WriteFields();
}

void TessalyDlg::ShowMatches() {
  const Matches& matches = *m_workspace.GetMatches(3);
  // Each match holds a position in three views. This picture joins views 0 and 1 on image 1, the
  // next one views 1 and 2 on image 2.
  if (const GrayImage* image1 = m_workspace.GetImage(0)) {
    m_services.windows->ShowMarked("Matches 1-2", 1, DrawMatchVectors(*image1, matches, 0), *image1,
                                   ScreenMarks::Vectors(matches, 0));
  }
  const GrayImage* image2 = m_workspace.GetImage(1);
  if (!image2) return;
  m_services.windows->ShowMarked("Matches 2-3", 2, DrawMatchVectors(*image2, matches, 1), *image2,
                                 ScreenMarks::Vectors(matches, 1));
  m_status = Format("%d matches", matches.Count());
  WriteFields();
}

std::optional<std::string> TessalyDlg::AskSavePath(FileDialog& dialog, const FileDialogSpec& form,
                                                   const std::string& title) {
  for (;;) {
    const std::optional<std::string> answer = dialog.Ask(title);
    if (!answer) return std::nullopt;
    // The extension is completed before the test for an existing file, so the question about
    // replacing concerns the very name that is returned.
    const std::string path = WithDefaultExtension(*answer, form.defaultExtension);
    if (!QFileInfo::exists(QString::fromStdString(path))) return path;
    if (m_services.messages->AskYesNo(title, path + " already exists.\nDo you want to replace it?")) return path;
    // "No" brings the question back, as a save dialog does.
  }
}

void TessalyDlg::SavePicture(const GrayImage& picture, const std::string& title) {
  // A dialog of its own for every picture.
  const FileDialogSpec form{FileDialogMode::Save, "bmp", "Bitmap Files (*.bmp)|*.bmp|All Files (*.*)|*.*||"};
  std::unique_ptr<FileDialog> dialog = m_services.files->MakeDialog(form);
  const std::optional<std::string> path = AskSavePath(*dialog, form, title);
  if (!path) return;
  // Encoded in memory and written beside the target, then renamed: a failed save keeps the old file.
  std::vector<unsigned char> bytes;
  std::string error;
  const std::string extension = Extension(*path);
  try {
    // The extension selects the encoder. OpenCV throws when it knows none for it and returns false
    // when the encoding itself fails, hence the two messages.
    if (!cv::imencode(extension, picture.View(), bytes)) error = *path + ": the picture could not be encoded";
  } catch (const cv::Exception&) {
    error = *path + ": no image format is known for the extension \"" + extension + "\"";
  }
  // The writer's own message has precedence; the general one below is used only when it failed
  // without leaving any.
  if (error.empty() && !WriteFileAtomically(*path, std::string(bytes.begin(), bytes.end()), &error) &&
      error.empty()) {
    error = *path + ": cannot be written";
  }
  if (!error.empty()) ShowMessage(MessageIcon::Error, "The picture was not saved.\n" + error);
}

}  // namespace tessaly::ui
