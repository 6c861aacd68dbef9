// Whole sessions of the dialog: its start state, opening and showing images, the detections and
// matchings with the arguments the fields hold, the button rules, missing images and any click order.

#include <cstdio>
#include <random>

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTest>

#include "OpenScene.h"
#include "TestScene.h"
#include "UiFakes.h"
#include "UiTests.h"
#include "ui/ControlIds.h"
#include "workspace/Annotation.h"

namespace tessaly::ui::test {

namespace {

// Builds the status line expected after a detection. The two counts take at most 11 characters
// each beside 38 fixed ones, so 96 bytes are enough.
std::string CornerStatus(int a, int b) {
  char text[96];
  std::snprintf(text, sizeof text, "Image 1 : %d corners, Image 2 : %d corners", a, b);
  return text;
}

std::string MatchStatus(int n) { return std::to_string(n) + " matches"; }

// Labels and patterns alternate between single bars, a semicolon joins two patterns of one entry,
// and a double bar ends the list. The comparison is on the whole string, so the order of the
// entries counts too.
const char kImageFilter[] = "Bitmap Files (*.bmp)|*.bmp|JPEG Files (*.jpg;*.jpeg)|*.jpg;*.jpeg|All Files (*.*)|*.*||";

// The ten buttons that start disabled.
const int kStartDisabled[] = {kOpenFundamentalTensor, kOpenCameras,           kDetectHarris,      kDetectEpipolarGradient,
                              kDetectCombined,        kLoadFeaturePoints,     kMatchCorrelation,  kMatchEpipolarGradient,
                              kSaveFeatureImages,     kSaveMatchImages};
// The six of those ten that "Open" in the image group enables. The other four wait longer: three
// for known geometry, and the epipolar-gradient matching for a detection of its own kind.
const int kEnabledByOpen[] = {kOpenFundamentalTensor, kOpenCameras,       kDetectHarris,
                              kLoadFeaturePoints,     kSaveFeatureImages, kSaveMatchImages};

// Compares the points of images 1 and 2, the two images that detection works on.
bool SameLists(const ImageTriplet& a, const ImageTriplet& b) {
  return *a.GetFeatureList(0) == *b.GetFeatureList(0) && *a.GetFeatureList(1) == *b.GetFeatureList(1);
}

// Compares the records in sequence, so the same matches found in another order count as a
// difference.
bool SameMatches(const ImageTriplet& a, const ImageTriplet& b) {
  return a.GetMatches(3)->Records() == b.GetMatches(3)->Records();
}

}  // namespace

// Checks a dialog nobody has touched yet: its texts, default values and button states, before any
// file is opened.
class StartStateTest : public QObject {
  Q_OBJECT

 private slots:
  void labelsFieldsButtonsAndStatus() {
    Session s;
    QCOMPARE(s.dialog->windowTitle(), QStringLiteral("Matching Tool"));
    QVERIFY(!s.dialog->windowIcon().isNull());

    // Texts are gathered from the whole dialog and looked up by value, so the layout may change
    // freely. The spelling may not: a title or label is compared letter for letter, and a change
    // in the dialog needs the same change in these tables.
    QStringList groups, labels;
    for (QGroupBox* box : s.dialog->findChildren<QGroupBox*>()) groups << box->title();
    for (QLabel* label : s.dialog->findChildren<QLabel*>()) labels << label->text();
    for (const char* title : {"Image", "Calibration", "Featur Point Detection", "Harris", "Epipolar Gradient", "Matching",
                              "Correlation-based", "Epipolar Gradient-based", "Disparity Gradient Constraint"}) {
      QVERIFY2(groups.contains(title), title);
    }
    for (const char* text : {"Image 1 Threshold", "Image 2 Threshold", "Threshold", "Line Skip in Image 1",
                             "Column Skip in Image 1", "Scale of Derivative", "Derivation Filter Diameter",
                             "Window Radius", "Search Radius\nin Image 3", "Distance from Epipolar Line in Image 2",
                             "Weight Ratio", "Min Gradiant in Image 3", "Neighbors Considered", "Consistant Neighbors",
                             "Disp. Grad. Threshold"}) {
      QVERIFY2(labels.contains(text), text);
    }

    const std::pair<int, const char*> defaults[] = {
        {kHarrisThreshold1, "2"}, {kHarrisThreshold2, "2"}, {kEgDetectThreshold, "60"}, {kLineSkip, "5"},
        {kColumnSkip, "1"},       {kDerivativeScale, "2"},  {kFilterDiameter, "9"},     {kWindowRadius, "4"},
        {kCorrelationThreshold, "0.5"}, {kSearchRadius3, "2"}, {kEpipolarDistance2, "1"}, {kEgMatchThreshold, "40"},
        {kWeightRatio, "90"},     {kMinGradient3, "50"},    {kNeighborsConsidered, "3"}, {kConsistentNeighbors, "2"},
        {kDispGradThreshold, "1"}};
    for (const auto& [control, text] : defaults) QCOMPARE(s.Text(control), std::string(text));
    QCOMPARE(s.dialog->PvtTensorBox()->text(), QStringLiteral("PVT Tensor"));
    QVERIFY(s.dialog->PvtTensorBox()->isChecked());
    QCOMPARE(s.Status(), std::string());
    // The recorded radius is that of the last detection, not the content of the field: it is 0
    // here although the field already shows 4.
    QCOMPARE(s.dialog->DetectWindowRadius(), 0);

    const std::pair<int, const char*> buttons[] = {
        {kOpenImages, "Open"}, {kShowImages, "Show"}, {kOpenFundamentalTensor, "Open F,T"},
        {kOpenCameras, "Open P1,P2,P3"}, {kDetectHarris, "Detect"}, {kDetectEpipolarGradient, "Detect"},
        {kDetectCombined, "Detect Harris and Epipolar Gradiant"}, {kLoadFeaturePoints, "Load from File"},
        {kSaveFeaturePoints, "Save to File"}, {kSaveFeatureImages, "Save Images"}, {kClearFeaturePoints, "Clear"},
        {kMatchCorrelation, "Correspondence"}, {kMatchEpipolarGradient, "Correspondence"},
        {kRemoveInconsistencies, "Remove Inconsistencies"}, {kAddMatches, "Add from File"},
        {kSaveMatches, "Save to File"}, {kSaveMatchImages, "Save Images"}, {kClearMatches, "Clear"}, {kClose, "Close"}};
    for (const auto& [control, text] : buttons) {
      QCOMPARE(s.dialog->Button(control)->text(), QString(text));
      // The check works in both directions: the ten listed buttons must be disabled and the other
      // nine enabled, so a button enabled too early fails as well as one disabled by mistake.
      const bool disabled = std::find(std::begin(kStartDisabled), std::end(kStartDisabled), control) !=
                            std::end(kStartDisabled);
      QVERIFY2(s.Enabled(control) != disabled, text);
    }
    QVERIFY(static_cast<QPushButton*>(s.dialog->Button(kClose))->isDefault());
    // A disabled button ignores a real mouse click too.
    QTest::mouseClick(s.dialog->Button(kDetectHarris), Qt::LeftButton);
    // Had the click gone through, the missing images would have produced a message, as
    // missingImagesAreNamed shows for an enabled button.
    QVERIFY(s.messages.shown.empty());
    QVERIFY(s.files.asked.empty());
  }
};

// Drives the dialog through longer sessions with fake file questions, messages and windows, and
// compares the outcome with the scene's known pictures or with a second workspace. Within a test
// the steps build on each other: fields keep what was typed and the workspace keeps its results,
// so moving or removing a step changes what later ones expect.
class DialogSessionTest : public QObject {
  Q_OBJECT

 private slots:
  void openAndShowImages() {
    tessaly::test::TempDir dir;
    const TestScene scene = WriteTestScene(dir);
    Session s;

    // Cancelling all three questions changes no slot and still enables the six buttons.
    s.Click(kOpenImages);
    // No answer was queued, which counts as a cancel. A cancelled question does not end the
    // series: the next image is still asked for.
    QCOMPARE(s.Titles(), (std::vector<std::string>{"Open Image 1", "Open Image 2", "Open Image 3"}));
    for (const AskedQuestion& q : s.files.asked) {
      QCOMPARE(q.dialogId, s.files.asked[0].dialogId);  // one dialog for the three questions
      QCOMPARE(q.form.filter, std::string(kImageFilter));
      QCOMPARE(q.form.defaultExtension, std::string("bmp"));
      QVERIFY(q.form.mode == FileDialogMode::Open);
    }
    for (int control : kEnabledByOpen) QVERIFY(s.Enabled(control));
    // These need more than opened images, so enabling them here would be too early.
    for (int control : {kDetectEpipolarGradient, kDetectCombined, kMatchCorrelation, kMatchEpipolarGradient}) {
      QVERIFY(!s.Enabled(control));
    }
    for (int k = 0; k < 3; ++k) QVERIFY(!s.Workspace().GetImage(k));
    QVERIFY(s.messages.shown.empty());

    // An unreadable file is reported by name before the next question, its slot stays as it was, and
    // the others still load.
    tessaly::test::WriteText(dir.File("broken.png"), "not an image");
    // Drops the three questions recorded so far. The check of questionsBefore below counts from
    // this point.
    s.Forget();
    s.Answer({scene.images[0], dir.File("broken.png"), scene.images[2]});
    s.Click(kOpenImages);
    QCOMPARE(s.messages.shown.size(), size_t(1));
    // Two questions came before the message, those for images 1 and 2. A dialog that gathered its
    // errors until the end would give 3.
    QCOMPARE(s.messages.shown[0].questionsBefore, size_t(2));
    QVERIFY(s.messages.shown[0].text.find("broken.png") != std::string::npos);
    QVERIFY(s.messages.shown[0].text.find("Image 2") != std::string::npos);
    QVERIFY(SamePixels(*s.Workspace().GetImage(0), scene.pictures[0]));
    QVERIFY(!s.Workspace().GetImage(1));
    QVERIFY(SamePixels(*s.Workspace().GetImage(2), scene.pictures[2]));
    QVERIFY(s.windows.windows.empty());  // "Open" shows nothing
    QCOMPARE(s.Status(), std::string());

    // Confirming only the third question replaces image 3 alone.
    s.Answer({std::nullopt, std::nullopt, scene.images[1]});
    s.Click(kOpenImages);
    QVERIFY(SamePixels(*s.Workspace().GetImage(0), scene.pictures[0]));
    // Slot 3 now holds the second picture, which differs from what it held before, so a
    // replacement that did not happen would show. The window check below relies on this picture
    // too.
    QVERIFY(SamePixels(*s.Workspace().GetImage(2), scene.pictures[1]));

    // "Show" opens a window per loaded image, with the flag of its number, and leaves the status alone.
    s.Click(kShowImages);
    // Slot 2 is still empty, hence two windows. The number is checked before the lookups because
    // indexing with a missing title would add an entry.
    QCOMPARE(s.windows.windows.size(), size_t(2));
    QCOMPARE(s.windows.windows["Image 1"].flag, 1);
    QCOMPARE(s.windows.windows["Image 3"].flag, 3);
    QVERIFY(SamePixels(s.windows.windows["Image 1"].picture, scene.pictures[0]));
    QVERIFY(SamePixels(s.windows.windows["Image 3"].picture, scene.pictures[1]));
    QCOMPARE(s.Status(), std::string());
  }

  // Every detection and matching reaches the workspace with the arguments the fields hold, in the
  // right order: the dialog's workspace ends up equal to one driven directly.
  void detectAndMatchLikeTheWorkspace() {
    tessaly::test::TempDir dir;
    const TestScene scene = WriteTestScene(dir);
    // The reference gets the same scene without a dialog. From here on, a click that changes the
    // workspace is followed by the direct call with the expected numbers written out. Both sides
    // carry their results forward, so the calls must stay in step with the clicks.
    std::unique_ptr<ImageTriplet> ref = MakeReferenceWorkspace(scene);
    Session s;
    OpenScene(s, scene);
    QCOMPARE(s.Titles().back(), std::string("Open Camera 3 Calibration"));
    // Questions 0 to 2 were for the images, so 3 to 5 are the cameras, and these three share one
    // dialog.
    QCOMPARE(s.files.asked[3].title, std::string("Open Camera 1 Calibration"));
    QCOMPARE(s.files.asked[3].dialogId, s.files.asked[5].dialogId);
    QCOMPARE(s.files.asked[3].form.filter, std::string("Projection Matrix File (*.P)|*.P|All Files (*.*)|*.*||"));
    QVERIFY(s.messages.shown.empty());
    QVERIFY(s.Workspace().GeometryKnown());
    for (int control : {kDetectEpipolarGradient, kDetectCombined, kMatchCorrelation}) QVERIFY(s.Enabled(control));
    QVERIFY(!s.Enabled(kMatchEpipolarGradient));

    // Harris.
    s.Type(kHarrisThreshold1, "1.5");
    s.Type(kHarrisThreshold2, "2.5");
    s.Type(kWindowRadius, "5");
    s.Click(kDetectHarris);
    // The two thresholds differ, so passing them in the wrong order would give other lists than
    // the dialog's.
    ref->DetectHarris(1.5f, 2.5f, 5);
    QVERIFY(SameLists(s.Workspace(), *ref));
    const int n1 = ref->GetFeatureList(0)->Count(), n2 = ref->GetFeatureList(1)->Count();
    // Two empty lists would also be equal. This makes sure the comparison above and the matching
    // below have real points to work on.
    QVERIFY(n1 > 20 && n2 > 20);
    QCOMPARE(s.Status(), CornerStatus(n1, n2));
    // The radius used is recorded with the detection. The next steps compare the field against
    // this 5.
    QCOMPARE(s.dialog->DetectWindowRadius(), 5);
    QCOMPARE(s.windows.windows["Corners 1"].flag, 1);
    QCOMPARE(s.windows.windows["Corners 2"].flag, 2);
    QVERIFY(SamePixels(s.windows.windows["Corners 1"].picture,
                       DrawFeaturePoints(*ref->GetImage(0), *ref->GetFeatureList(0))));
    QVERIFY(SamePixels(s.windows.windows["Corners 2"].picture,
                       DrawFeaturePoints(*ref->GetImage(1), *ref->GetFeatureList(1))));
    QVERIFY(SamePixels(*s.Workspace().GetImage(0), scene.pictures[0]));  // marks go on a copy

    // A larger correlation window than at detection: the warning, and no matching.
    s.Type(kWindowRadius, "6");
    s.Click(kMatchCorrelation);
    QCOMPARE(s.messages.shown.size(), size_t(1));
    QCOMPARE(s.messages.shown[0].caption, std::string("Warning"));
    QVERIFY(s.messages.shown[0].icon == MessageIcon::Warning);
    QCOMPARE(s.messages.shown[0].text,
             std::string("The correlation window radius is larger than at the time of feature detection.\n"
                         "Repeat feature point detection"));
    // The matches must be untouched and no match window opened: the warning replaces the matching
    // and does not merely accompany it.
    QVERIFY(s.Workspace().GetMatches(3)->Empty());
    QVERIFY(!s.windows.windows.count("Matches 1-2"));

    // The radius of the detection or a smaller one matches.
    s.Forget();
    s.Type(kWindowRadius, "5");
    s.Type(kCorrelationThreshold, "0.6");
    s.Type(kEpipolarDistance2, "1.5");
    s.Type(kSearchRadius3, "3");
    s.Click(kMatchCorrelation);
    // The arguments are radius, correlation threshold, distance from the epipolar line and search
    // radius. The four values differ, so a mixed-up field would show in the matches.
    ref->MatchByCorrelation(5, 0.6f, 1.5f, 3);
    QVERIFY(s.messages.shown.empty());
    QVERIFY(SameMatches(s.Workspace(), *ref));
    const Matches& matches = *ref->GetMatches(3);
    QVERIFY(matches.Count() > 10);
    QCOMPARE(s.Status(), MatchStatus(matches.Count()));
    QCOMPARE(s.windows.windows["Matches 1-2"].flag, 1);
    QCOMPARE(s.windows.windows["Matches 2-3"].flag, 2);
    QVERIFY(SamePixels(s.windows.windows["Matches 1-2"].picture, DrawMatchVectors(*ref->GetImage(0), matches, 0)));
    QVERIFY(SamePixels(s.windows.windows["Matches 2-3"].picture, DrawMatchVectors(*ref->GetImage(1), matches, 1)));
    // The scene is a shifted texture: the pairs found are the true ones.
    int exact = 0;
    for (const Match& m : matches) {
      // A point keeps its place in the texture, so its position in image 2 is that in image 1 plus
      // the first offset minus the second. With offsets of 8 and 14, for example, x = 30 must pair
      // with 24. A true comparison adds 1 to the count.
      exact += m.x[1] == m.x[0] + kOffsetX[0] - kOffsetX[1] && m.y[1] == m.y[0] + kOffsetY[0] - kOffsetY[1];
    }
    // At least nine in ten must be exact, worked out in whole numbers: of 50 matches, 45 pass
    // because 450 >= 450, while 44 fail.
    QVERIFY2(exact * 10 >= matches.Count() * 9, qPrintable(QString("%1 of %2").arg(exact).arg(matches.Count())));

    // The disparity-gradient filter.
    s.Type(kNeighborsConsidered, "4");
    s.Type(kConsistentNeighbors, "3");
    s.Type(kDispGradThreshold, "0.8");
    s.Click(kRemoveInconsistencies);
    // The filter works on the matches left by the correlation step, so the reference must have run
    // that step with the same values first.
    ref->RemoveInconsistentMatches(4, 3, 0.8f);
    QVERIFY(SameMatches(s.Workspace(), *ref));
    QCOMPARE(s.Status(), MatchStatus(ref->GetMatches(3)->Count()));

    // Epipolar-gradient detection: a scale of 2.9 is used as 2.9 and recorded as 2.
    s.Type(kDerivativeScale, "2.9");
    s.Type(kFilterDiameter, "7");
    s.Type(kEgDetectThreshold, "30");
    s.Type(kLineSkip, "2");
    s.Type(kColumnSkip, "2");
    s.Click(kDetectEpipolarGradient);
    // The 5 is the window radius still standing in its field. The final true starts new lists; the
    // combined detection further down passes false to add behind the Harris points.
    ref->DetectEpipolarGradient(2.9f, 7, 30, 5, 2, 2, true);
    QVERIFY(SameLists(s.Workspace(), *ref));
    QVERIFY(ref->GetFeatureList(0)->Count() > 0);
    // The recorded scale is a whole number, so 2.9 is cut to 2, not rounded to 3. The matching
    // below works with this 2.
    QCOMPARE(s.dialog->DetectScale(), 2);
    QCOMPARE(s.dialog->DetectFilterDiameter(), 7);
    QCOMPARE(s.dialog->DetectWindowRadius(), 5);
    QVERIFY(s.Enabled(kMatchEpipolarGradient));
    QCOMPARE(s.Status(), CornerStatus(ref->GetFeatureList(0)->Count(), ref->GetFeatureList(1)->Count()));

    // Epipolar-gradient matching takes scale and diameter from the detection, the rest from the fields.
    s.Type(kDerivativeScale, "3");
    s.Type(kFilterDiameter, "11");
    s.Type(kEgMatchThreshold, "35");
    s.Type(kWeightRatio, "80");
    s.Type(kMinGradient3, "20");
    s.Click(kMatchEpipolarGradient);
    // The fields now say 3 and 11, but 2.0 and 7 are expected, the values recorded at detection.
    // The 1.5 is the epipolar distance typed before the correlation matching.
    ref->MatchByEpipolarGradient(35, 1.5f, 20, 2.0f, 7, 80);
    QVERIFY(SameMatches(s.Workspace(), *ref));
    QCOMPARE(s.Status(), MatchStatus(ref->GetMatches(3)->Count()));

    // The combined detection: Harris, then the epipolar-gradient points behind them, duplicates removed.
    s.Type(kDerivativeScale, "1.5");
    s.Type(kFilterDiameter, "9");
    s.Click(kDetectCombined);
    ref->DetectHarris(1.5f, 2.5f, 5);
    ref->DetectEpipolarGradient(1.5f, 9, 30, 5, 2, 2, false);
    // The order matters for equality: Harris points come first, the others are appended, and
    // duplicates go last of all, once both kinds are in the lists.
    ref->RemoveDuplicateFeatures();
    QVERIFY(SameLists(s.Workspace(), *ref));
    QCOMPARE(s.dialog->DetectScale(), 1);
    QCOMPARE(s.dialog->DetectFilterDiameter(), 9);

    // New geometry disables the epipolar-gradient matching until the next such detection.
    s.Answer({scene.cameras[0], scene.cameras[1], scene.cameras[2]});
    s.Click(kOpenCameras);
    // The camera files are the same as before, yet loading them still counts as new geometry.
    QVERIFY(!s.Enabled(kMatchEpipolarGradient));
    QVERIFY(s.Enabled(kMatchCorrelation));
    // ... and a third camera cancelled installs nothing and changes no button.
    s.Click(kDetectEpipolarGradient);
    // The button has to be enabled again first; otherwise the check after the cancelled question
    // could not tell "left alone" from "disabled".
    QVERIFY(s.Enabled(kMatchEpipolarGradient));
    s.Answer({scene.cameras[0], scene.cameras[1], std::nullopt});
    s.Click(kOpenCameras);
    QVERIFY(s.Enabled(kMatchEpipolarGradient));

    // "Clear" writes the members back: text typed since the last read is replaced.
    const int matchCount = s.Workspace().GetMatches(3)->Count();
    s.Type(kWindowRadius, "6");
    s.Click(kClearFeaturePoints);
    // No detection or matching has read the typed 6, so the member still holds 5 and "Clear" puts
    // that back into the field.
    QCOMPARE(s.Text(kWindowRadius), std::string("5"));
    QCOMPARE(s.dialog->DetectWindowRadius(), 5);
    QCOMPARE(s.Status(), CornerStatus(0, 0));
    QVERIFY(SamePixels(s.windows.windows["Corners 1"].picture, scene.pictures[0]));
    // With radius 6 read and then "Clear", matching at 6 runs without warning, finds no points and
    // leaves the matches as they were.
    s.Type(kWindowRadius, "6");
    // This click is here to read the fields: it takes the 6 into the member. The following "Clear"
    // then records 6 as the detection radius, which is why matching at 6 gives no warning. The
    // filter may also drop matches, so the count is taken again afterwards.
    s.Click(kRemoveInconsistencies);
    const int filtered = s.Workspace().GetMatches(3)->Count();
    QVERIFY(filtered <= matchCount);
    s.Click(kClearFeaturePoints);
    QCOMPARE(s.dialog->DetectWindowRadius(), 6);
    s.Forget();
    s.Click(kMatchCorrelation);
    QVERIFY(s.messages.shown.empty());
    QCOMPARE(s.Workspace().GetMatches(3)->Count(), filtered);

    // "Clear" of the matches.
    s.Click(kClearMatches);
    QVERIFY(s.Workspace().GetMatches(3)->Empty());
    QCOMPARE(s.Status(), MatchStatus(0));
    // With no matches left, the windows are redrawn as the plain pictures of images 1 and 2,
    // without old vectors.
    QVERIFY(SamePixels(s.windows.windows["Matches 1-2"].picture, scene.pictures[0]));
    QVERIFY(SamePixels(s.windows.windows["Matches 2-3"].picture, scene.pictures[1]));
  }

  void missingImagesAreNamed() {
    tessaly::test::TempDir dir;
    const TestScene scene = WriteTestScene(dir);
    Session s;
    s.Click(kShowImages);
    // One message covers the three missing images together.
    QCOMPARE(s.MessageTexts().size(), size_t(1));
    QVERIFY(s.windows.windows.empty());

    // Even cancelled questions enable the buttons. Without this step the detection click below
    // would be ignored and no message would come.
    s.Click(kOpenImages);  // all cancelled
    s.Forget();
    s.Click(kDetectHarris);
    QCOMPARE(s.MessageTexts().size(), size_t(1));
    // Comparing with 0 requires the message to begin with these words, not just to contain them.
    QVERIFY(s.MessageTexts()[0].find("Images 1 and 2 are not loaded") == 0);
    QCOMPARE(s.Status(), std::string());
    s.Forget();
    s.Click(kLoadFeaturePoints);
    s.Click(kSaveFeatureImages);
    s.Click(kSaveMatchImages);
    QCOMPARE(s.MessageTexts().size(), size_t(3));
    // The images are checked before a file is asked for, so the three refusals bring up no file
    // question.
    QVERIFY(s.files.asked.empty());

    // One answer for three questions: image 1 loads, and the other two count as cancelled.
    s.Answer({scene.images[0]});
    s.Click(kOpenImages);
    s.Answer({scene.cameras[0], scene.cameras[1], scene.cameras[2]});
    s.Click(kOpenCameras);
    s.Forget();
    s.Click(kDetectHarris);
    s.Click(kDetectEpipolarGradient);
    s.Click(kMatchCorrelation);
    // The detections need images 1 and 2, so they name image 2; the correlation matching needs the
    // third as well and names two. The geometry loaded above is what enables the last two of these
    // buttons.
    QCOMPARE(s.MessageTexts(), (std::vector<std::string>{
                                   "Image 2 is not loaded.\nOpen the images first (\"Open\" in the \"Image\" group).",
                                   "Image 2 is not loaded.\nOpen the images first (\"Open\" in the \"Image\" group).",
                                   "Images 2 and 3 are not loaded.\nOpen the images first (\"Open\" in the \"Image\" "
                                   "group)."}));
    // Image 1 is loaded, but a refused detection must not run on it alone.
    QVERIFY(s.Workspace().GetFeatureList(0)->Empty());

    // With image 2 missing, the filter's time stays on the status line; the match windows of image 1
    // are drawn.
    s.Click(kRemoveInconsistencies);
    const std::string status = s.Status();
    const size_t digits = status.find_first_not_of("0123456789");
    // The status must be digits followed by " msec", such as "12 msec". The test against npos
    // comes before substr, which would throw for a position past the end.
    QVERIFY2(digits > 0 && digits != std::string::npos && status.substr(digits) == " msec", status.c_str());
    QVERIFY(s.windows.windows.count("Matches 1-2"));
    // The vectors from image 2 to 3 are drawn on image 2, which is missing, so that window cannot
    // appear.
    QVERIFY(!s.windows.windows.count("Matches 2-3"));
    // With only image 1, each "Save Images" asks one question.
    s.Forget();
    s.Click(kSaveFeatureImages);
    s.Click(kSaveMatchImages);
    QCOMPARE(s.Titles(), (std::vector<std::string>{"Save Image 1 Feature Points", "Save Image 1-2 Match Vectors"}));
  }

  // Any order of clicks, with odd values in the fields and every question cancelled or answered with
  // the scene's files, leaves a dialog that still works.
  void anyClickOrder() {
    tessaly::test::TempDir dir;
    const TestScene scene = WriteTestScene(dir, 96, 80);
    // The first two numbers of a record are its position in image 1. The points at 30, 40 and 50,
    // 50 fit the 96 by 80 scene but lie outside the 40 by 30 picture written next.
    tessaly::test::WriteText(dir.File("m.matches"), "10 20 4 20 7 14\n30 40 24 40 27 34\n50 50 44 50 47 44\n");
    // An image of another size: points and matches of the larger ones stay when it replaces them.
    tessaly::test::SaveGray(tessaly::test::MakeTexture(40, 30, 5), dir.File("small.png"));
    Session s;
    OpenScene(s, scene);
    // The fixed seed repeats the same walk on the next run, so a failing step can be reached
    // again.
    std::mt19937 random(12345);
    // The close button is left out, since the walk checks after each click that the dialog is
    // still visible.
    const int controls[] = {kOpenImages,        kShowImages,         kOpenFundamentalTensor, kOpenCameras,
                            kDetectHarris,      kDetectEpipolarGradient, kDetectCombined,    kLoadFeaturePoints,
                            kSaveFeaturePoints, kSaveFeatureImages,  kClearFeaturePoints,    kMatchCorrelation,
                            kMatchEpipolarGradient, kRemoveInconsistencies, kAddMatches,     kSaveMatches,
                            kSaveMatchImages,   kClearMatches};
    const std::pair<int, const char*> fields[] = {
        {kWindowRadius, "4"},       {kSearchRadius3, "2"},       {kDerivativeScale, "2"},
        {kFilterDiameter, "9"},     {kLineSkip, "5"},            {kNeighborsConsidered, "3"},
        {kConsistentNeighbors, "2"}, {kHarrisThreshold1, "2"},   {kEgMatchThreshold, "40"}};
    const char* values[] = {"-3", "0", "1", "2", "3", "5", "1001", "abc", "0.5", "-0.5", ""};
    // An answer is drawn without regard to the question, so a camera file may be offered as an
    // image or a picture as a list of matches. The dialog has to cope with such files.
    const std::string answers[] = {scene.images[0], scene.images[1], scene.images[2], scene.cameras[0],
                                   scene.cameras[1], scene.cameras[2], dir.File("m.matches"), dir.File("out"),
                                   dir.File("small.png")};
    const auto randomAnswer = [&]() -> std::optional<std::string> {
      // Two of three remainders cancel, so about a third of the questions get a file.
      if (random() % 3) return std::nullopt;
      return answers[random() % std::size(answers)];
    };
    bool sawPoints = false, sawMatches = false;
    for (int step = 0; step < 600; ++step) {
      const unsigned roll = random() % 10;
      // Three rolls in ten put an odd value into one field, and one in ten restores the nine usual
      // values. Without the restoring, unusable values would pile up and detections would seldom
      // get through.
      if (roll < 3) {
        s.Type(fields[random() % std::size(fields)].first, values[random() % std::size(values)]);
      } else if (roll == 3) {
        for (const auto& [control, text] : fields) s.Type(control, text);
      }
      // Answers left over from the last click are removed, or they would go to questions they were
      // not drawn for. Three are queued because opening the images or the cameras asks three
      // questions.
      s.files.answers.clear();
      for (int i = 0; i < 3; ++i) s.files.answers.push_back(randomAnswer());
      s.messages.answers = {true};
      s.Click(controls[random() % std::size(controls)]);
      QVERIFY(s.dialog->isVisible());
      // The epipolar-gradient matching uses the recorded filter diameter, so its button may be
      // enabled only while that record is usable. The values typed here include 0 and -3, which
      // must not end up behind an enabled button.
      if (s.Enabled(kMatchEpipolarGradient)) QVERIFY(s.dialog->DetectFilterDiameter() >= 1);
      // Once true, the flags stay true: later clears may empty the lists again without undoing the
      // evidence.
      sawPoints = sawPoints || s.Workspace().GetFeatureList(0)->Count() > 0;
      sawMatches = sawMatches || s.Workspace().GetMatches(3)->Count() > 0;
    }
    // The walk went through detections and matchings, not only through refusals.
    QVERIFY(sawPoints);
    QVERIFY(sawMatches);
    // Still answering normally afterwards.
    s.files.answers.clear();
    // The walk may have left the small picture in a slot or odd text in a field, so images and
    // values are set again before the last detection.
    s.Answer({scene.images[0], scene.images[1], scene.images[2]});
    s.Click(kOpenImages);
    for (const auto& [control, text] : fields) s.Type(control, text);
    s.Click(kDetectHarris);
    // The number of corners is left open; the status only has to show that a detection ran and
    // reported.
    QVERIFY(s.Status().find("Image 1 : ") == 0);
  }
};

// The test classes are local to this source file, so the runner gets them through these functions
// as plain QObjects. QObject's destructor is virtual, so deleting them through that pointer works.
std::unique_ptr<QObject> MakeStartStateTest() { return std::make_unique<StartStateTest>(); }
std::unique_ptr<QObject> MakeDialogSessionTest() { return std::make_unique<DialogSessionTest>(); }

}  // namespace tessaly::ui::test

#include "DialogSessionTest.moc"
