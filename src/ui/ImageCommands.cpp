// The commands of the "Image" and "Calibration" groups: "Open", "Show", "Open F,T", "Open P1,P2,P3".

#include "imaging/LoadGrayImage.h"
#include "files/GeometryFiles.h"
#include "ui/BusyCursor.h"
#include "ui/ControlIds.h"
#include "ui/FileFilter.h"
#include "ui/RegularFile.h"
#include "ui/TessalyDlg.h"

namespace tessaly::ui {

// A cancelled question skips that image only: its slot keeps its content and the next question
// follows.
void TessalyDlg::OnOpenImages() {
  // One dialog for the three questions: each starts on the name chosen in the one before.
  std::unique_ptr<FileDialog> dialog = m_services.files->MakeDialog(
      {FileDialogMode::Open, "bmp",
       "Bitmap Files (*.bmp)|*.bmp|JPEG Files (*.jpg;*.jpeg)|*.jpg;*.jpeg|All Files (*.*)|*.*||", ImageFilesFilter()});
  for (int k = 0; k < 3; ++k) {
    // Loaded before the next question, so a file that cannot be read is reported at once.
    if (const std::optional<std::string> path = dialog->Ask("Open Image " + std::to_string(k + 1))) {
      LoadImageFile(k, *path);
    }
  }
  OnImagesOpened();
}

// Does what OnOpenImages does, with the paths already known; an empty entry leaves its slot
// unchanged.
void TessalyDlg::OpenImageFiles(const std::array<std::optional<std::string>, 3>& paths) {
  for (int k = 0; k < 3; ++k) {
    if (const std::optional<std::string>& path = paths[static_cast<size_t>(k)]) LoadImageFile(k, *path);
  }
  OnImagesOpened();
}

// The file check, the size question and the loading can each end the attempt before the workspace
// is touched. SetImage comes last, so a file that fails does not cost the slot its image.
void TessalyDlg::LoadImageFile(int index, const std::string& path) {
  std::string error = CheckRegularFile(path), warning;
  std::optional<GrayImage> image;
  // "No" to an image above the size bound leaves the slot as it was, without a message.
  if (error.empty() && !ConfirmImageSize(index, path)) return;
  if (error.empty()) {
    // Created after the size question, so that it does not put the wait cursor over that question.
    BusyCursor busy;
    image = LoadGrayImage(path, &error, &warning);
  }
  // Also covers a path refused by CheckRegularFile, as image is then still without a value. A
  // failure without an error text gets the general message.
  if (!image || image->Empty()) {
    // The slot keeps what it held.
    ShowMessage(MessageIcon::Error, "Image " + std::to_string(index + 1) + " was not loaded.\n" +
                                        (error.empty() ? path + ": not an image file that can be read" : error));
    return;
  }
  if (!warning.empty()) ShowMessage(MessageIcon::Warning, "Image " + std::to_string(index + 1) + ": " + warning);
  RunGuarded([&] { m_workspace.SetImage(index, std::move(*image)); });
}

// Runs after both ways of opening, whatever was loaded. An enabled button is therefore no proof
// that images exist, and the detection commands test for images 1 and 2 themselves.
void TessalyDlg::OnImagesOpened() {
  for (int control : {kOpenFundamentalTensor, kOpenCameras, kDetectHarris, kLoadFeaturePoints, kSaveFeatureImages,
                      kSaveMatchImages}) {
    EnableButton(control, true);
  }
  CheckGeometry();
}

void TessalyDlg::OnShowImages() {
  if (!m_workspace.GetImage(0) && !m_workspace.GetImage(1) && !m_workspace.GetImage(2)) {
    ShowMessage(MessageIcon::Information, "No image is loaded.\nOpen the images first (\"Open\" in the \"Image\" group).");
    return;
  }
  ShowImages();
}

void TessalyDlg::OnOpenFundamentalTensor() {
  // A field that cannot be read ends the command before the file questions.
  if (!ReadParameters()) return;
  // Matrix and tensor get a dialog each, because the extension and filter are given when a dialog
  // is made.
  std::unique_ptr<FileDialog> fundamentalDialog = m_services.files->MakeDialog(
      {FileDialogMode::Open, "FM", "Fundamental Matrix File (*.FM)|*.FM|All Files (*.*)|*.*||"});
  const std::optional<std::string> fundamentalPath = fundamentalDialog->Ask("Open Fundamental Matrix");
  // The second question comes in any case; its answer is used only together with the first.
  std::unique_ptr<FileDialog> tensorDialog = m_services.files->MakeDialog(
      {FileDialogMode::Open, "TM", "Trifocal Tensor Files (*.TM)|*.TM|All Files (*.*)|*.*||"});
  const std::optional<std::string> tensorPath = tensorDialog->Ask("Open Trifocal Tensor");
  if (fundamentalPath && tensorPath) OpenGeometryFiles(*fundamentalPath, *tensorPath);
}

// Installs both files or neither, and returns whether it did. Errors of the two are collected so
// that one message names both, but neither file is read unless both paths pass the check.
bool TessalyDlg::OpenGeometryFiles(const std::string& fundamentalPath, const std::string& tensorPath) {
  std::string errors;
  for (const std::string* path : {&fundamentalPath, &tensorPath}) {
    if (const std::string refused = CheckRegularFile(*path); !refused.empty()) errors += "\n" + refused;
  }
  FileResult<FundamentalMatrix> F;
  FileResult<TrifocalTensor> T;
  if (errors.empty()) {
    F = ReadFundamentalMatrixFile(fundamentalPath);
    T = ReadTrifocalTensorFile(tensorPath, m_pvtTensor);
    for (const std::string* error : {&F.error, &T.error}) {
      if (!error->empty()) errors += "\n" + *error;
    }
  }
  if (!errors.empty()) {
    ShowMessage(MessageIcon::Error, "The geometry was not installed; the previous one stays in force." + errors);
    return false;
  }
  // The tensor goes first, the reverse of the order in which the files are asked for and read.
  m_workspace.SetGeometry(T.value.data(), F.value.data());
  // Keeps the setting this tensor was read with, since m_pvtTensor may change later.
  m_tensorFileOrder = m_pvtTensor;
  OnGeometryInstalled();
  ShowReadWarnings({F.warning, T.warning});
  return true;
}

// Joins the warnings into one message, a line break between them; with only empty entries nothing
// is shown.
void TessalyDlg::ShowReadWarnings(const std::vector<std::string>& warnings) {
  std::string text;
  for (const std::string& warning : warnings) {
    if (!warning.empty()) text += (text.empty() ? "" : "\n") + warning;
  }
  if (!text.empty()) ShowMessage(MessageIcon::Warning, text);
}

// The three paths are collected before a file is opened, since the geometry needs all the cameras
// together; one cancelled question drops the command without a message.
void TessalyDlg::OnOpenCameras() {
  std::unique_ptr<FileDialog> dialog = m_services.files->MakeDialog(
      {FileDialogMode::Open, "P", "Projection Matrix File (*.P)|*.P|All Files (*.*)|*.*||"});
  std::array<std::optional<std::string>, 3> paths;
  for (int k = 0; k < 3; ++k) {
    paths[static_cast<size_t>(k)] = dialog->Ask("Open Camera " + std::to_string(k + 1) + " Calibration");
  }
  if (paths[0] && paths[1] && paths[2]) OpenCameraFiles({*paths[0], *paths[1], *paths[2]});
}

bool TessalyDlg::OpenCameraFiles(const std::array<std::string, 3>& paths) {
  std::array<ProjectionMatrix, 3> cameras{};
  std::string errors;
  std::vector<std::string> warnings;
  // Goes on to the next file after a failure, so one message lists all the bad ones.
  for (size_t k = 0; k < 3; ++k) {
    if (const std::string refused = CheckRegularFile(paths[k]); !refused.empty()) {
      errors += "\n" + refused;
      continue;
    }
    FileResult<ProjectionMatrix> camera = ReadProjectionMatrixFile(paths[k]);
    if (!camera.Ok()) errors += "\n" + camera.error;
    // A failed camera leaves a value here too, but errors is then not empty and DeriveGeometry is
    // not reached.
    cameras[k] = camera.value;
    warnings.push_back(camera.warning);
  }
  if (errors.empty()) {
    // Cameras that were read without error can still give no geometry; that text goes into errors
    // too, and the message at the end serves both cases.
    const FileResult<Geometry> geometry = DeriveGeometry(cameras[0], cameras[1], cameras[2]);
    if (!geometry.Ok()) errors = "\nThe three cameras give no geometry: " + geometry.error;
    if (errors.empty()) {
      m_workspace.SetGeometry(geometry.value.T.data(), geometry.value.F.data());
      // This tensor was derived from the cameras and not read from a file, so there is no file
      // order to remember.
      m_tensorFileOrder.reset();
      OnGeometryInstalled();
      ShowReadWarnings(warnings);
      return true;
    }
  }
  ShowMessage(MessageIcon::Error, "The geometry was not installed; the previous one stays in force." + errors);
  return false;
}

}  // namespace tessaly::ui
