#pragma once
// The "Matching Tool" dialog: the parameter fields, the buttons and their states, the status line, and
// the commands behind the buttons. It owns the workspace and reaches images, feature points and
// matches only through it. File questions, messages and the result windows go through the small
// interfaces of DialogServices, so that a test can drive whole sessions without a person.

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>
#include <QIcon>

#include "evaluation/RunWarnings.h"
#include "pipeline/ParameterTable.h"
#include "ui/DataExchange.h"
#include "ui/FileChooser.h"
#include "ui/MessageBoxes.h"
#include "ui/ResultWindows.h"
#include "workspace/ImageTriplet.h"

class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tessaly::ui {

class FittedContent;

// Null members are replaced by the Qt dialogs, message boxes and result windows.
struct DialogServices {
  std::unique_ptr<FileChooser> files;
  std::unique_ptr<MessageBoxes> messages;
  std::unique_ptr<ResultWindows> windows;
};

class TessalyDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TessalyDlg(DialogServices services = {}, QWidget* parent = nullptr);
  ~TessalyDlg() override;

  // --- controls, by their numbers (ControlId) ---
  QLineEdit* Field(int control) const;
  QAbstractButton* Button(int control) const;
  QCheckBox* PvtTensorBox() const { return m_pvtTensorBox; }
  QLabel* StatusLine() const { return m_statusLabel; }
  // Below the status line: what cannot be right about the current result, empty when nothing is known.
  QLabel* WarningLine() const { return m_warningLabel; }

  const ImageTriplet& Workspace() const { return m_workspace; }
  int DetectWindowRadius() const { return m_detectWindowRadius; }
  int DetectFilterDiameter() const { return m_detectFilterDiameter; }
  int DetectScale() const { return m_detectScale; }

  // --- the value exchange ---
  ExchangeResult ReadFields();
  void WriteFields();

  // --- what the file questions lead to; the start-up arguments use them directly ---
  // Loads the given image files into slots 1 to 3 (an empty entry leaves its slot alone); an unreadable
  // file is reported and the others are still loaded. Then enables the buttons of a finished "Open".
  void OpenImageFiles(const std::array<std::optional<std::string>, 3>& paths);
  // Reads F and T and installs them if both files are sound; reports a bad file and installs nothing.
  bool OpenGeometryFiles(const std::string& fundamentalPath, const std::string& tensorPath);
  bool OpenCameraFiles(const std::array<std::string, 3>& paths);
  void SetPvtTensor(bool checked);
  // Runs a command to its end; running out of memory or any other failure inside it becomes an error box
  // (naming the step and the image where known) and the dialog goes on with what the workspace holds.
  void RunGuarded(const std::function<void()>& command);

  // Keeps the window's inside within largest (the screen's free area less the window frame): the
  // controls scroll where they need more. Where they fit, the window is exactly their size.
  void FitToScreen(QSize largest);

  // --- the display routines ---
  void ShowImages();
  void ShowCorners();
  void ShowMatches();

 public slots:
  void accept() override;
  void done(int result) override;

 private slots:
  void OnOpenImages();
  void OnShowImages();
  void OnOpenFundamentalTensor();
  void OnOpenCameras();
  void OnDetectHarris();
  void OnAutoHarrisThresholds();
  void OnDetectEpipolarGradient();
  void OnDetectCombined();
  void OnLoadFeaturePoints();
  void OnSaveFeaturePoints();
  void OnSaveFeatureImages();
  void OnClearFeaturePoints();
  void OnMatchCorrelation();
  void OnMatchEpipolarGradient();
  void OnRemoveInconsistencies();
  void OnAddMatches();
  void OnSaveMatches();
  void OnSaveMatchImages();
  void OnClearMatches();

 private:
  void BuildLayout();
  QLineEdit* MakeField(int control);
  QPushButton* MakeButton(int control, const QString& text, void (TessalyDlg::*command)());
  ExchangeResult Exchange(bool read);
  // The read a command starts with: false when the command must stop after its message.
  bool ReadParameters();
  // Whether line skip, column skip and filter diameter may reach the epipolar-gradient detector.
  bool DetectorValuesInRange() const;
  void EnableButton(int control, bool enabled);
  // Loads one image file into its slot; a file that cannot be read is reported and the slot kept.
  void LoadImageFile(int index, const std::string& path);
  void OnImagesOpened();
  void OnGeometryInstalled();

  // The images a command needs (indices 0..2); says which are missing and returns false.
  bool RequireImages(std::initializer_list<int> indices);
  void ShowMessage(MessageIcon icon, const std::string& text);
  // One warning box for the non-empty warnings of the files just read, if any.
  void ShowReadWarnings(const std::vector<std::string>& warnings);
  // A save question with the default extension added and a question before overwriting a file.
  std::optional<std::string> AskSavePath(FileDialog& dialog, const FileDialogSpec& form, const std::string& title);
  void SavePicture(const GrayImage& picture, const std::string& title);
  void DetectEpipolarGradient(bool replace);
  void RecordEpipolarGradientDetection();

  // --- the warning line ---
  enum class Warning { Geometry, FewPoints, NoMatches };  // in the order shown
  QWidget* MakeWarningLine();
  void SetWarning(Warning kind, const std::optional<std::string>& text);
  // Too few feature points in image 1 or 2, after the lists were filled from this source; the reason of
  // an earlier 0-match result goes.
  void CheckFeaturePointCounts(PointSource source);
  // F and T that disagree over images 1 and 2; cleared while either is missing.
  void CheckGeometry();
  // 0 matches after a matching (matchesAfterFilter < 0) or after the filter: which step lost them.
  void CheckMatchCount(int matchesBeforeFilter, int matchesAfterFilter);
  // Above the bound on image size: asks before the image is decoded; false for "No".
  bool ConfirmImageSize(int index, const std::string& path);

  // The parameter fields' values, with the parameter table's defaults.
  Parameters m_parameters;
  std::string m_status;
  bool m_pvtTensor = true;
  QIcon m_icon;
  ImageTriplet m_workspace;
  int m_detectWindowRadius = 0;
  int m_detectFilterDiameter = 0;  // set by every epipolar-gradient detection before 1018 can be pressed
  int m_detectScale = 0;

  DialogServices m_services;
  std::map<int, QLineEdit*> m_fields;
  std::map<int, QPushButton*> m_buttons;
  QCheckBox* m_pvtTensorBox = nullptr;
  FittedContent* m_fittedContent = nullptr;
  QLabel* m_statusLabel = nullptr;
  QLabel* m_warningIcon = nullptr;
  QLabel* m_warningLabel = nullptr;
  std::array<std::string, 3> m_warnings;  // by Warning
  // How the installed tensor file was read ("PVT Tensor"); nothing for geometry derived from cameras.
  std::optional<bool> m_tensorFileOrder;
  // Where the feature points came from: a detection or "Load from File".
  PointSource m_pointSource = PointSource::Detection;
};

}  // namespace tessaly::ui
