/*
 * Builds the "Matching Tool" dialog and carries values and failures between its controls and the
 * rest of the program. The constructor fills in the services, then BuildLayout makes the controls
 * and enters them in m_fields and m_buttons, where later code finds them by control number.
 * Exchange moves the values between the fields and the members in either direction, with
 * ReadFields and WriteFields as its two callers. A command button runs its method through
 * RunGuarded, which turns an exception into a message box. However the dialog ends, it passes
 * through done, which closes the result windows.
 */
#include "ui/TessalyDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "files/MessageText.h"
#include "imaging/OutOfMemory.h"
#include "ui/ControlIds.h"
#include "ui/FieldHelp.h"
#include "ui/FittedContent.h"
#include "ui/QtFileChooser.h"
#include "ui/QtMessageBoxes.h"
#include "ui/QtResultWindows.h"

// Resources of a static library are registered by hand, from the global namespace.
static void InitTessalyResources() { Q_INIT_RESOURCE(tessaly); }

namespace tessaly::ui {

namespace {

// Both the window title and the caption of the message boxes.
const char kCaption[] = "Matching Tool";

// A group box with a grid: label and field on each row, the group's button below.
struct FieldGrid {
  QGroupBox* box;
  QGridLayout* grid;
  // The next free row. Whoever places something in the grid directly must advance it too, or the
  // next row lands on top.
  int row = 0;
};

// The box has no parent yet; it gets one when the caller puts it into a layout that belongs to a
// widget.
FieldGrid MakeFieldGrid(const QString& title) {
  auto* box = new QGroupBox(title);
  auto* grid = new QGridLayout(box);
  return {box, grid};
}

void AddRow(FieldGrid& group, const QString& label, QWidget* field) {
  group.grid->addWidget(new QLabel(label), group.row, 0);
  group.grid->addWidget(field, group.row, 1);
  ++group.row;
}

// The button spans both columns, label and field, and is centred below them.
void AddButtonRow(FieldGrid& group, QWidget* button) {
  group.grid->addWidget(button, group.row, 0, 1, 2, Qt::AlignHCenter);
  ++group.row;
}

}  // namespace

// The order matters: the resources are registered before the icon is looked up in them, the
// message service exists before Exchange uses it, and the controls exist before they are enabled
// or filled.
TessalyDlg::TessalyDlg(DialogServices services, QWidget* parent)
    : QDialog(parent), m_services(std::move(services)) {
  InitTessalyResources();
  m_icon = QIcon(QStringLiteral(":/tessaly/tessaly.png"));
  // Only a service the caller left null gets its Qt version, so each of the three can be replaced
  // on its own.
  if (!m_services.files) m_services.files = std::make_unique<QtFileChooser>(this);
  if (!m_services.messages) m_services.messages = std::make_unique<QtMessageBoxes>(this);
  if (!m_services.windows) m_services.windows = std::make_unique<QtResultWindows>(this);

  setWindowTitle(kCaption);
  setWindowIcon(m_icon);
  // A fixed frame with a system menu: no maximising, no resizing.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  // Modal in the sense of exec(), but without blocking the result windows, which the user zooms,
  // resizes and closes while the dialog runs.
  setWindowModality(Qt::WindowModal);
  BuildLayout();

  // The ten buttons that wait for images, geometry or an epipolar-gradient detection.
  for (int control : {kOpenFundamentalTensor, kOpenCameras, kDetectHarris, kDetectEpipolarGradient, kDetectCombined,
                      kLoadFeaturePoints, kMatchCorrelation, kMatchEpipolarGradient, kSaveFeatureImages,
                      kSaveMatchImages}) {
    // These buttons must have been made by BuildLayout, since EnableButton throws for a control
    // number it does not find.
    EnableButton(control, false);
  }
  // Shows the starting values of the parameters in the fields.
  WriteFields();
  m_detectWindowRadius = 0;
}

TessalyDlg::~TessalyDlg() = default;

// Makes a field and enters it under its control number; Field returns null for that number until
// then. The width is a default that a caller may change, as BuildLayout does for the Harris
// thresholds.
QLineEdit* TessalyDlg::MakeField(int control) {
  auto* field = new QLineEdit;
  field->setObjectName(QStringLiteral("field%1").arg(control));
  field->setFixedWidth(64);
  field->setAlignment(Qt::AlignRight);
  const FieldHelp help = HelpOfField(control);
  field->setAccessibleName(QString::fromUtf8(help.name));  // named in its validation messages
  field->setToolTip(QString::fromUtf8(help.tooltip));
  // The map only refers to the field; the widget whose layout takes it becomes its owner.
  m_fields[control] = field;
  return field;
}

// Makes a button for a command of the dialog and enters it under its control number. The command
// is a member function without arguments, so it takes its input from the members and fields.
QPushButton* TessalyDlg::MakeButton(int control, const QString& text, void (TessalyDlg::*command)()) {
  auto* button = new QPushButton(text);
  button->setObjectName(QStringLiteral("button%1").arg(control));
  // Enter belongs to "Close" wherever the focus is.
  button->setAutoDefault(false);
  // Each command ends at its own edge: a failure is a message box and the dialog goes on.
  connect(button, &QPushButton::clicked, this, [this, command] { RunGuarded([this, command] { (this->*command)(); }); });
  m_buttons[control] = button;
  return button;
}

// Makes all controls on a separate content widget, group by group from top to bottom, and hands
// that widget to a FittedContent at the end. A field has to be made here before Exchange can run,
// because Exchange addresses the fields by number.
void TessalyDlg::BuildLayout() {
  auto* content = new QWidget;
  auto* main = new QVBoxLayout(content);
  // The content keeps the size its controls ask for and follows it when that changes, for example
  // with a longer status text.
  main->setSizeConstraint(QLayout::SetFixedSize);
  // The margins of a window's own layout, which the controls had before they could scroll.
  QStyle* style = this->style();
  main->setContentsMargins(style->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, this),
                           style->pixelMetric(QStyle::PM_LayoutTopMargin, nullptr, this),
                           style->pixelMetric(QStyle::PM_LayoutRightMargin, nullptr, this),
                           style->pixelMetric(QStyle::PM_LayoutBottomMargin, nullptr, this));

  // Top row: "Image", "Calibration", and "Close" on the right.
  auto* top = new QHBoxLayout;
  auto* imageBox = new QGroupBox(QStringLiteral("Image"));
  auto* imageLayout = new QVBoxLayout(imageBox);
  imageLayout->addWidget(MakeButton(kOpenImages, QStringLiteral("Open"), &TessalyDlg::OnOpenImages));
  imageLayout->addWidget(MakeButton(kShowImages, QStringLiteral("Show"), &TessalyDlg::OnShowImages));
  top->addWidget(imageBox);

  auto* calibrationBox = new QGroupBox(QStringLiteral("Calibration"));
  auto* calibrationLayout = new QGridLayout(calibrationBox);
  calibrationLayout->addWidget(
      MakeButton(kOpenFundamentalTensor, QStringLiteral("Open F,T"), &TessalyDlg::OnOpenFundamentalTensor), 0, 0);
  m_pvtTensorBox = new QCheckBox(QStringLiteral("PVT Tensor"));
  m_pvtTensorBox->setObjectName(QStringLiteral("check%1").arg(kPvtTensor));
  calibrationLayout->addWidget(m_pvtTensorBox, 1, 0);
  auto* cameraBox = new QGroupBox;
  auto* cameraLayout = new QVBoxLayout(cameraBox);
  cameraLayout->addWidget(MakeButton(kOpenCameras, QStringLiteral("Open P1,P2,P3"), &TessalyDlg::OnOpenCameras));
  // Spans two rows, so that it stands beside both "Open F,T" and the check box.
  calibrationLayout->addWidget(cameraBox, 0, 1, 2, 1);
  top->addWidget(calibrationBox);
  top->addStretch(1);

  // Made without MakeButton because it differs in two ways: it is the default button, and it ends
  // the dialog through accept, which checks the fields first.
  auto* closeButton = new QPushButton(QStringLiteral("Close"));
  closeButton->setObjectName(QStringLiteral("button%1").arg(kClose));
  closeButton->setDefault(true);
  connect(closeButton, &QPushButton::clicked, this, &TessalyDlg::accept);
  m_buttons[kClose] = closeButton;
  top->addWidget(closeButton, 0, Qt::AlignTop);
  main->addLayout(top);

  // "Featur Point Detection": the two detectors and the feature point buttons.
  auto* detectionBox = new QGroupBox(QStringLiteral("Featur Point Detection"));
  auto* detectionLayout = new QHBoxLayout(detectionBox);
  FieldGrid harris = MakeFieldGrid(QStringLiteral("Harris"));
  AddRow(harris, QStringLiteral("Image 1 Threshold"), MakeField(kHarrisThreshold1));
  AddRow(harris, QStringLiteral("Image 2 Threshold"), MakeField(kHarrisThreshold2));
  // Wide enough for the six significant digits "Auto" may write there (0.00629160).
  for (int control : {kHarrisThreshold1, kHarrisThreshold2}) {
    // Replaces the fixed width from MakeField by that of ten characters in the field's own font,
    // plus 16 pixels for frame and margins.
    Field(control)->setFixedWidth(Field(control)->fontMetrics().horizontalAdvance(QStringLiteral("0.00000000")) + 16);
  }
  // Fills the two thresholds so that "Detect" keeps about this many corners per megapixel.
  auto* autoRow = new QHBoxLayout;
  QLineEdit* perMegapixel = MakeField(kCornersPerMegapixel);
  // This field has no line in Exchange, so WriteFields never touches it: the text set here stays
  // until the user changes it.
  perMegapixel->setText(QStringLiteral("5000"));
  perMegapixel->setToolTip(QStringLiteral("Corners per megapixel"));
  autoRow->addWidget(perMegapixel);
  autoRow->addWidget(MakeButton(kAutoHarrisThresholds, QStringLiteral("Auto"), &TessalyDlg::OnAutoHarrisThresholds));
  harris.grid->addLayout(autoRow, harris.row++, 0, 1, 2, Qt::AlignRight);
  // An empty row that takes up the spare height and keeps the button at the bottom edge. The
  // thresholds are in rows 0 and 1, "Auto" in 2, this one is 3 and "Detect" comes in 4.
  harris.grid->setRowStretch(harris.row++, 1);
  AddButtonRow(harris, MakeButton(kDetectHarris, QStringLiteral("Detect"), &TessalyDlg::OnDetectHarris));
  detectionLayout->addWidget(harris.box);

  FieldGrid epipolar = MakeFieldGrid(QStringLiteral("Epipolar Gradient"));
  AddRow(epipolar, QStringLiteral("Threshold"), MakeField(kEgDetectThreshold));
  AddRow(epipolar, QStringLiteral("Line Skip in Image 1"), MakeField(kLineSkip));
  AddRow(epipolar, QStringLiteral("Column Skip in Image 1"), MakeField(kColumnSkip));
  AddButtonRow(epipolar,
               MakeButton(kDetectEpipolarGradient, QStringLiteral("Detect"), &TessalyDlg::OnDetectEpipolarGradient));
  detectionLayout->addWidget(epipolar.box);

  auto* featureButtons = new QVBoxLayout;
  featureButtons->addWidget(MakeButton(kDetectCombined, QStringLiteral("Detect Harris and Epipolar Gradiant"),
                                       &TessalyDlg::OnDetectCombined));
  featureButtons->addWidget(
      MakeButton(kLoadFeaturePoints, QStringLiteral("Load from File"), &TessalyDlg::OnLoadFeaturePoints));
  featureButtons->addWidget(
      MakeButton(kSaveFeaturePoints, QStringLiteral("Save to File"), &TessalyDlg::OnSaveFeaturePoints));
  featureButtons->addWidget(
      MakeButton(kSaveFeatureImages, QStringLiteral("Save Images"), &TessalyDlg::OnSaveFeatureImages));
  featureButtons->addWidget(
      MakeButton(kClearFeaturePoints, QStringLiteral("Clear"), &TessalyDlg::OnClearFeaturePoints));
  featureButtons->addStretch(1);
  detectionLayout->addLayout(featureButtons);
  main->addWidget(detectionBox);

  // "Matching": the two methods, the disparity-gradient filter and the match buttons.
  auto* matchingBox = new QGroupBox(QStringLiteral("Matching"));
  auto* matchingLayout = new QHBoxLayout(matchingBox);
  auto* correlationColumn = new QVBoxLayout;
  FieldGrid correlation = MakeFieldGrid(QStringLiteral("Correlation-based"));
  AddRow(correlation, QStringLiteral("Window Radius"), MakeField(kWindowRadius));
  AddRow(correlation, QStringLiteral("Threshold"), MakeField(kCorrelationThreshold));
  AddRow(correlation, QStringLiteral("Search Radius\nin Image 3"), MakeField(kSearchRadius3));
  AddButtonRow(correlation,
               MakeButton(kMatchCorrelation, QStringLiteral("Correspondence"), &TessalyDlg::OnMatchCorrelation));
  correlationColumn->addWidget(correlation.box);
  auto* distanceRow = new QHBoxLayout;
  auto* distanceLabel = new QLabel(QStringLiteral("Distance from Epipolar Line in Image 2"));
  // Wrapped, so that the long label does not set the width of the whole column.
  distanceLabel->setWordWrap(true);
  distanceRow->addWidget(distanceLabel, 1);
  distanceRow->addWidget(MakeField(kEpipolarDistance2));
  correlationColumn->addLayout(distanceRow);
  matchingLayout->addLayout(correlationColumn);

  FieldGrid egMatching = MakeFieldGrid(QStringLiteral("Epipolar Gradient-based"));
  AddRow(egMatching, QStringLiteral("Threshold"), MakeField(kEgMatchThreshold));
  AddRow(egMatching, QStringLiteral("Weight Ratio"), MakeField(kWeightRatio));
  AddRow(egMatching, QStringLiteral("Min Gradiant in Image 3"), MakeField(kMinGradient3));
  // The same spare row as in the Harris group: fields in rows 0 to 2, the stretch in 3, the button
  // in 4.
  egMatching.grid->setRowStretch(egMatching.row++, 1);
  AddButtonRow(egMatching, MakeButton(kMatchEpipolarGradient, QStringLiteral("Correspondence"),
                                      &TessalyDlg::OnMatchEpipolarGradient));
  matchingLayout->addWidget(egMatching.box);

  FieldGrid disparity = MakeFieldGrid(QStringLiteral("Disparity Gradient Constraint"));
  AddRow(disparity, QStringLiteral("Neighbors Considered"), MakeField(kNeighborsConsidered));
  AddRow(disparity, QStringLiteral("Consistant Neighbors"), MakeField(kConsistentNeighbors));
  AddRow(disparity, QStringLiteral("Disp. Grad. Threshold"), MakeField(kDispGradThreshold));
  disparity.grid->setRowStretch(disparity.row++, 1);
  AddButtonRow(disparity, MakeButton(kRemoveInconsistencies, QStringLiteral("Remove Inconsistencies"),
                                     &TessalyDlg::OnRemoveInconsistencies));
  matchingLayout->addWidget(disparity.box);

  auto* matchButtons = new QVBoxLayout;
  matchButtons->addWidget(MakeButton(kAddMatches, QStringLiteral("Add from File"), &TessalyDlg::OnAddMatches));
  matchButtons->addWidget(MakeButton(kSaveMatches, QStringLiteral("Save to File"), &TessalyDlg::OnSaveMatches));
  matchButtons->addWidget(
      MakeButton(kSaveMatchImages, QStringLiteral("Save Images"), &TessalyDlg::OnSaveMatchImages));
  matchButtons->addWidget(MakeButton(kClearMatches, QStringLiteral("Clear"), &TessalyDlg::OnClearMatches));
  matchButtons->addStretch(1);
  matchingLayout->addLayout(matchButtons);
  main->addWidget(matchingBox);

  // The derivative fields shared by detection and matching, then the status line.
  auto* derivativeRow = new QHBoxLayout;
  derivativeRow->addWidget(new QLabel(QStringLiteral("Derivation Filter Diameter")));
  derivativeRow->addWidget(MakeField(kFilterDiameter));
  derivativeRow->addSpacing(24);
  derivativeRow->addWidget(new QLabel(QStringLiteral("Scale of Derivative")));
  derivativeRow->addWidget(MakeField(kDerivativeScale));
  derivativeRow->addStretch(1);
  main->addLayout(derivativeRow);

  m_statusLabel = new QLabel;
  m_statusLabel->setObjectName(QStringLiteral("status%1").arg(kStatusLine));
  m_statusLabel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  m_statusLabel->setMinimumWidth(420);
  // Lets the user mark and copy the status text.
  m_statusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Aligned left, the label is as wide as its text needs, but not less than its minimum, instead
  // of filling the row.
  main->addWidget(m_statusLabel, 0, Qt::AlignLeft);
  main->addWidget(MakeWarningLine());
  m_fittedContent = new FittedContent(content, this);
}

// The size is the room inside the window frame: TessalyApp::Run subtracts the frame from the
// screen's available area before it calls this.
void TessalyDlg::FitToScreen(QSize largest) { m_fittedContent->SetLargestSize(largest); }

// Returns null for a number that has no field, so a caller with a number that is not fixed must
// test the result.
QLineEdit* TessalyDlg::Field(int control) const {
  const auto found = m_fields.find(control);
  return found == m_fields.end() ? nullptr : found->second;
}

// Finds "Close" as well, which BuildLayout enters in the map by hand.
QAbstractButton* TessalyDlg::Button(int control) const {
  const auto found = m_buttons.find(control);
  return found == m_buttons.end() ? nullptr : found->second;
}

// Unlike Button, this throws std::out_of_range for a number without a button.
void TessalyDlg::EnableButton(int control, bool enabled) {
  if (QPushButton* button = m_buttons.at(control)) button->setEnabled(enabled);
}

ExchangeResult TessalyDlg::ReadFields() { return Exchange(true); }

// Replaces what stands in the fields by the members, so text typed since the last read is lost. A
// command that needs the typed values has to read them before it reports its result this way.
void TessalyDlg::WriteFields() { Exchange(false); }

// One list of fields serves both directions, so a new parameter needs its line only here. The
// order of the lines counts when reading: a bad text stops the read, and members handled earlier
// already have their new values. With a bad "Min Gradiant in Image 3", for example, the line skip
// one step before it is stored, but its range check further down is not reached.
ExchangeResult TessalyDlg::Exchange(bool read) {
  DataExchange dx(read, *m_services.messages, kCaption);
  dx.Float(Field(kHarrisThreshold1), m_parameters.harrisThreshold1);
  dx.Int(Field(kSearchRadius3), m_parameters.searchRadius3);
  dx.Int(Field(kWindowRadius), m_parameters.windowRadius);
  dx.Float(Field(kCorrelationThreshold), m_parameters.correlationThreshold);
  dx.Float(Field(kEpipolarDistance2), m_parameters.epipolarDistance2);
  dx.Int(Field(kNeighborsConsidered), m_parameters.neighborsConsidered);
  dx.Int(Field(kConsistentNeighbors), m_parameters.consistentNeighbors);
  dx.Float(Field(kDispGradThreshold), m_parameters.dispGradThreshold);
  dx.Float(Field(kEgMatchThreshold), m_parameters.egMatchThreshold);
  dx.Float(Field(kDerivativeScale), m_parameters.derivativeScale);
  dx.Float(Field(kEgDetectThreshold), m_parameters.egDetectThreshold);
  dx.Int(Field(kLineSkip), m_parameters.lineSkip);
  dx.Float(Field(kMinGradient3), m_parameters.minGradient3);
  // m_status reaches the label through this line, so code that sets it must call WriteFields
  // afterwards.
  dx.Text(m_statusLabel, m_status);
  dx.Float(Field(kHarrisThreshold2), m_parameters.harrisThreshold2);
  dx.Int(Field(kFilterDiameter), m_parameters.filterDiameter);
  dx.Float(Field(kWeightRatio), m_parameters.weightRatio);
  dx.Check(m_pvtTensorBox, m_pvtTensor);
  // The ranges are the parameter table's.
  auto range = [&dx](QLineEdit* field, int value, const char* option) {
    // The pointer is used without a test, so the option names passed below must be in the
    // parameter table.
    const ParameterEntry& entry = *FindParameter(option);
    dx.Range(field, value, entry.minimum, entry.maximum);
  };
  range(Field(kLineSkip), m_parameters.lineSkip, "line-skip");
  range(Field(kFilterDiameter), m_parameters.filterDiameter, "filter-diameter");
  // The column skip comes after the other two range checks, text and range together; the order of
  // the calls is the order in which faults are met.
  dx.Int(Field(kColumnSkip), m_parameters.columnSkip);
  range(Field(kColumnSkip), m_parameters.columnSkip, "column-skip");
  return dx.Result();
}

// Stops a command only for a value out of range. After a bad text it still returns true and the
// command works with the members as they then stand, whereas accept insists on Ok.
bool TessalyDlg::ReadParameters() { return ReadFields() != ExchangeResult::OutOfRange; }

bool TessalyDlg::DetectorValuesInRange() const {
  // A bad text stops the read before the range checks, so a skip or diameter typed out of range can
  // stand in its member unchecked. Only the epipolar-gradient detector takes them; every other command
  // goes on after a bad text.
  for (const char* option : {"line-skip", "filter-diameter", "column-skip"}) {
    const ParameterEntry& entry = *FindParameter(option);
    // Tests the stored values, not the texts in the fields, against the same table entries that
    // Exchange uses.
    if (ParameterRangeError(entry, entry.ValueIn(m_parameters))) return false;
  }
  return true;
}

// A bad text or a value out of range keeps the dialog open. Only the way through "Close" asks for
// this; rejecting the dialog, as with Escape, does not read the fields.
void TessalyDlg::accept() {
  if (ReadFields() != ExchangeResult::Ok) return;
  QDialog::accept();
}

// QDialog calls this from accept and from reject alike, which makes it the one place where the
// result windows can be closed for every ending.
void TessalyDlg::done(int result) {
  m_services.windows->CloseAll();
  QDialog::done(result);
}

// Runs for replaced geometry as well as for the first, so it must also withdraw what the old
// geometry had allowed.
void TessalyDlg::OnGeometryInstalled() {
  EnableButton(kDetectEpipolarGradient, true);
  EnableButton(kDetectCombined, true);
  EnableButton(kMatchCorrelation, true);
  // The derivative scale and diameter of the last detection belong to the old geometry's points.
  EnableButton(kMatchEpipolarGradient, false);
  CheckGeometry();
}

// Sets the member and the box together. If they differed, the next read would take the box's state
// and the next write the member's, and one of the two settings would be lost.
void TessalyDlg::SetPvtTensor(bool checked) {
  m_pvtTensor = checked;
  m_pvtTensorBox->setChecked(checked);
}

// Takes indices from 0 and names the images from 1. All missing images are collected before
// anything is shown, so the user gets a single message; false means that it was shown and the
// command should stop.
bool TessalyDlg::RequireImages(std::initializer_list<int> indices) {
  std::vector<int> missing;
  for (int index : indices) {
    if (!m_workspace.GetImage(index)) missing.push_back(index + 1);
  }
  if (missing.empty()) return true;
  std::string names;
  for (size_t i = 0; i < missing.size(); ++i) {
    // The last name is joined with "and", those before it with commas: for 1, 2 and 3 missing, i =
    // 1 adds ", " and i = 2 adds " and ", which gives "1, 2 and 3".
    if (i > 0) names += i + 1 == missing.size() ? " and " : ", ";
    names += std::to_string(missing[i]);
  }
  const bool several = missing.size() > 1;
  ShowMessage(MessageIcon::Warning, std::string(several ? "Images " : "Image ") + names +
                                        (several ? " are" : " is") +
                                        " not loaded.\nOpen the images first (\"Open\" in the \"Image\" group).");
  return false;
}

// Keeps exceptions of a command from reaching Qt's event loop. It undoes nothing: a command that
// fails halfway leaves behind what it had changed by then, so commands should change the dialog's
// state late.
void TessalyDlg::RunGuarded(const std::function<void()>& command) {
  std::string failure;
  try {
    command();
    return;
  } catch (const OutOfMemory& error) {
    // Caught ahead of the general case because this type brings its own description of what did
    // not fit.
    failure = std::string(error.what()) + ".\nThe command was stopped; free memory or use smaller images.";
  } catch (...) {
    // Kept as a pointer so that IsAllocationFailure can examine an exception of any type,
    // including those that libraries throw for lack of memory.
    const std::exception_ptr caught = std::current_exception();
    if (IsAllocationFailure(caught)) {
      failure = "Out of memory.\nThe command was stopped; free memory or use smaller images.";
    } else {
      try {
        // Thrown once more only to sort it by type: a std::exception adds its text to the message,
        // anything else has none to give.
        std::rethrow_exception(caught);
      } catch (const std::exception& error) {
        failure = std::string("The command failed: ") + error.what();
      } catch (...) {
        failure = "The command failed.";
      }
    }
  }
  // Reached only after a failure, since success returns above. The handlers have been left by now,
  // so the caught exception is released before the box opens, which helps when memory is short.
  ShowMessage(MessageIcon::Error, CutLongWords(failure));
}

void TessalyDlg::ShowMessage(MessageIcon icon, const std::string& text) {
  m_services.messages->Show(icon, kCaption, text);
}

}  // namespace tessaly::ui
