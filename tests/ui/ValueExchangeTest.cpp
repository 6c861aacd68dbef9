// The value exchange between fields and members: its order, its messages, where it stops, what a
// command does after it, how numbers are shown; and closing the dialog.

#include <QTest>

#include "OpenScene.h"
#include "TestScene.h"
#include "UiFakes.h"
#include "UiTests.h"
#include "ui/ControlIds.h"
#include "ui/FieldText.h"

namespace tessaly::ui::test {

namespace {

const char kInteger[] = "Please enter an integer.";
const char kNumber[] = "Please enter a number.";
const char kRange[] = "Please enter an integer between 1 and 1000.";

// A validation message names its field before the message itself.
std::vector<std::string> Named(const std::string& field, const std::string& message) { return {field + ": " + message}; }

}  // namespace

class ValueExchangeTest : public QObject {
  Q_OBJECT

 private slots:
  void badTextStopsTheExchangeButNotTheCommand() {
    tessaly::test::TempDir dir;
    const TestScene scene = WriteTestScene(dir);
    Session s;
    OpenScene(s, scene);
    s.Type(kSearchRadius3, "3");             // before "Window Radius" in the order: copied
    s.Type(kWindowRadius, "1.5");            // not an integer: the exchange stops here
    s.Type(kCorrelationThreshold, "0.75");   // after it: not copied
    s.Click(kDetectHarris);
    QCOMPARE(s.messages.shown.size(), size_t(1));
    QCOMPARE(s.MessageTexts(), Named("Window Radius", kInteger));
    QCOMPARE(s.messages.shown[0].caption, std::string("Matching Tool"));
    // The detection ran with the previous radius, and its write showed the members.
    QCOMPARE(s.dialog->DetectWindowRadius(), 4);
    QVERIFY(s.Status().find("Image 1 : ") == 0);
    QCOMPARE(s.Text(kSearchRadius3), std::string("3"));
    QCOMPARE(s.Text(kWindowRadius), std::string("4"));
    QCOMPARE(s.Text(kCorrelationThreshold), std::string("0.5"));

    s.Forget();
    s.Type(kDispGradThreshold, "abc");
    s.Click(kRemoveInconsistencies);
    QCOMPARE(s.MessageTexts(), Named("Disp. Grad. Threshold", kNumber));
    // "Window Radius" accepts zero and negative values.
    s.Forget();
    s.Type(kWindowRadius, "-2");
    s.Click(kRemoveInconsistencies);
    QVERIFY(s.messages.shown.empty());
    QCOMPARE(s.Text(kWindowRadius), std::string("-2"));
  }

  // Every field's message names it (with its group where three fields share the label "Threshold"), and
  // its tooltip gives the default it starts with.
  void fieldsAreNamedAndExplained() {
    const std::tuple<int, const char*, const char*> fields[] = {
        {kHarrisThreshold1, "Image 1 Threshold", kNumber},
        {kHarrisThreshold2, "Image 2 Threshold", kNumber},
        {kEgDetectThreshold, "Threshold (Epipolar Gradient)", kNumber},
        {kLineSkip, "Line Skip in Image 1", kInteger},
        {kColumnSkip, "Column Skip in Image 1", kInteger},
        {kDerivativeScale, "Scale of Derivative", kNumber},
        {kFilterDiameter, "Derivation Filter Diameter", kInteger},
        {kWindowRadius, "Window Radius", kInteger},
        {kCorrelationThreshold, "Threshold (Correlation-based)", kNumber},
        {kSearchRadius3, "Search Radius in Image 3", kInteger},
        {kEpipolarDistance2, "Distance from Epipolar Line in Image 2", kNumber},
        {kEgMatchThreshold, "Threshold (Epipolar Gradient-based)", kNumber},
        {kWeightRatio, "Weight Ratio", kNumber},
        {kMinGradient3, "Min Gradiant in Image 3", kNumber},
        {kNeighborsConsidered, "Neighbors Considered", kInteger},
        {kConsistentNeighbors, "Consistant Neighbors", kInteger},
        {kDispGradThreshold, "Disp. Grad. Threshold", kNumber}};
    Session s;
    for (const auto& [control, name, message] : fields) {
      const QString tip = s.dialog->Field(control)->toolTip();
      QVERIFY2(tip.endsWith(QStringLiteral("Default %1.").arg(s.dialog->Field(control)->text())), name);
      QVERIFY2(tip.contains(QStringLiteral("Unit: ")), name);
      s.Forget();
      const std::string before = s.Text(control);
      s.Type(control, "x");
      s.Click(kClose);
      QCOMPARE(s.MessageTexts(), Named(name, message));
      s.Type(control, before);
    }
    QVERIFY(s.dialog->isVisible());
  }

  void rangeFailureStopsTheCommand() {
    tessaly::test::TempDir dir;
    const TestScene scene = WriteTestScene(dir);
    Session s;
    OpenScene(s, scene);
    s.Click(kDetectEpipolarGradient);
    const FeaturePointList before = *s.Workspace().GetFeatureList(0);

    // Each skip and the diameter, out of range: the message with the bounds, and no detection.
    for (const auto& [control, text, name] : std::vector<std::tuple<int, const char*, const char*>>{
             {kLineSkip, "0", "Line Skip in Image 1"},
             {kFilterDiameter, "1001", "Derivation Filter Diameter"},
             {kColumnSkip, "-4", "Column Skip in Image 1"}}) {
      s.Forget();
      const std::string status = s.Status();
      s.Type(control, text);
      s.Type(kHarrisThreshold1, "100000");  // would leave no Harris point if the command went on
      s.Click(kDetectCombined);
      QCOMPARE(s.MessageTexts(), Named(name, kRange));
      QVERIFY(*s.Workspace().GetFeatureList(0) == before);
      QCOMPARE(s.Status(), status);
      QCOMPARE(s.dialog->DetectFilterDiameter(), 9);
      // The value stands in the member: the next write shows it.
      s.Click(kClearMatches);
      QCOMPARE(s.Text(control), std::string(text));
      s.Type(control, control == kFilterDiameter ? "9" : "1");
      s.Type(kHarrisThreshold1, "2");
    }

    // A bad text later in the order stops the read before the range checks: the skip typed out of
    // range stands in its member unchecked, and still keeps the command from running.
    s.Forget();
    s.Type(kLineSkip, "0");
    s.Type(kWeightRatio, "x");
    s.Click(kDetectEpipolarGradient);
    QCOMPARE(s.MessageTexts(), Named("Weight Ratio", kNumber));
    QVERIFY(*s.Workspace().GetFeatureList(0) == before);

    // A command that hands no skip or diameter to a detector goes on after that bad text, and its
    // write shows the members.
    s.Forget();
    s.Type(kHarrisThreshold1, "100000");
    s.Type(kHarrisThreshold2, "100000");  // before "Weight Ratio" in the order, so both are read
    s.Type(kWeightRatio, "x");
    s.Click(kDetectHarris);
    QCOMPARE(s.MessageTexts(), Named("Weight Ratio", kNumber));
    QCOMPARE(s.Status(), std::string("Image 1 : 0 corners, Image 2 : 0 corners"));
    QCOMPARE(s.Text(kWeightRatio), std::string("90"));
    QCOMPARE(s.Text(kLineSkip), std::string("0"));
  }

  // The detection's scale is recorded with its fraction cut off, up to the largest float an int holds.
  void detectionScaleIsTruncated() {
    tessaly::test::TempDir dir;
    const TestScene scene = WriteTestScene(dir, 48, 40);
    Session s;
    OpenScene(s, scene);
    const std::pair<const char*, int> cases[] = {{"0.75", 0}, {"3.999", 3}, {"2147483520", 2147483520}};
    for (const auto& [text, recorded] : cases) {
      s.Type(kDerivativeScale, text);
      s.Click(kDetectEpipolarGradient);
      QCOMPARE(s.dialog->DetectScale(), recorded);
    }
    QVERIFY(s.messages.shown.empty());
  }

  // "Auto" writes thresholds that "Detect" then reads from the fields to keep the counted corners,
  // as a detection by count does.
  void autoFillsTheThresholdsThatDetectTheCountedCorners() {
    tessaly::test::TempDir dir;
    const TestScene scene = WriteTestScene(dir);
    Session s;
    s.Type(kCornersPerMegapixel, "2000");
    s.Click(kAutoHarrisThresholds);
    QCOMPARE(s.messages.shown.size(), size_t(1));  // no images yet
    OpenScene(s, scene);
    s.Forget();
    s.Click(kAutoHarrisThresholds);
    QVERIFY(s.messages.shown.empty());
    QVERIFY(s.Text(kHarrisThreshold1) != "2");
    s.Click(kDetectHarris);
    std::unique_ptr<ImageTriplet> reference = MakeReferenceWorkspace(scene);
    CornerSelection byCount;
    byCount.count = 38;  // round(2000 x 160 x 120 / 10^6)
    reference->DetectHarris(byCount, byCount, 4);
    for (int k = 0; k < 2; ++k) {
      QVERIFY(reference->GetFeatureList(k)->Count() > 30);
      QVERIFY(*s.dialog->Workspace().GetFeatureList(k) == *reference->GetFeatureList(k));
    }
    s.Type(kCornersPerMegapixel, "many");
    s.Click(kAutoHarrisThresholds);
    QCOMPARE(s.MessageTexts(), std::vector<std::string>{"Please enter a number of corners per megapixel, 0 or more."});
  }

  void numbersAreShownShort() {
    Session s;
    const std::pair<int, const char*> cases[] = {{kHarrisThreshold1, "2.50000"}, {kEgDetectThreshold, "1e7"},
                                                 {kHarrisThreshold2, "123456789"}, {kEgMatchThreshold, "-0.000125"},
                                                 {kNeighborsConsidered, " +7 "}, {kWeightRatio, "0.1"}};
    for (const auto& [control, text] : cases) s.Type(control, text);
    s.Click(kRemoveInconsistencies);  // a read, then a write
    QVERIFY(s.messages.shown.empty());
    QCOMPARE(s.Text(kHarrisThreshold1), std::string("2.5"));
    QCOMPARE(s.Text(kEgDetectThreshold), std::string("1e+07"));
    QCOMPARE(s.Text(kHarrisThreshold2), std::string("1.23457e+08"));
    QCOMPARE(s.Text(kEgMatchThreshold), std::string("-0.000125"));
    QCOMPARE(s.Text(kNeighborsConsidered), std::string("7"));
    QCOMPARE(s.Text(kWeightRatio), std::string("0.1"));
  }

  void fieldTexts() {
    const std::pair<const char*, std::optional<int>> ints[] = {
        {"4", 4}, {" -12 ", -12}, {"+3", 3}, {"2147483647", 2147483647}, {"2147483648", std::nullopt},
        {"1.5", std::nullopt}, {"", std::nullopt}, {"  ", std::nullopt}, {"4x", std::nullopt},
        {"0x10", std::nullopt}, {"+-1", std::nullopt}, {"1 2", std::nullopt}};
    for (const auto& [text, value] : ints) QVERIFY2(ParseIntField(text) == value, text);
    const std::pair<const char*, std::optional<float>> floats[] = {
        {"0.5", 0.5f}, {" .5", 0.5f}, {"5.", 5.0f}, {"-1e-3", -0.001f}, {"+2", 2.0f}, {"1E2", 100.0f},
        {"0,5", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt}, {"1e39", std::nullopt},
        {"", std::nullopt}, {"1e", std::nullopt}, {"abc", std::nullopt}, {"0x1p3", std::nullopt}};
    for (const auto& [text, value] : floats) QVERIFY2(ParseFloatField(text) == value, text);
    const std::pair<float, const char*> shown[] = {{2, "2"}, {0.5f, "0.5"}, {60, "60"}, {1e7f, "1e+07"},
                                                  {1.0f / 3, "0.333333"}, {-0.0001f, "-0.0001"}};
    for (const auto& [value, text] : shown) QCOMPARE(FormatFloatField(value), std::string(text));
  }

  void closing() {
    {
      // "Close" and Enter read first and stay open on a failure.
      Session s;
      s.Type(kLineSkip, "0");
      s.Click(kClose);
      QCOMPARE(s.MessageTexts(), Named("Line Skip in Image 1", kRange));
      QVERIFY(s.dialog->isVisible());
      QTest::keyClick(s.dialog->Field(kHarrisThreshold1), Qt::Key_Return);
      QCOMPARE(s.MessageTexts().size(), size_t(2));
      QVERIFY(s.dialog->isVisible());
      QCOMPARE(s.windows.closeAllCount, 0);
      s.Type(kLineSkip, "5");
      QTest::keyClick(s.dialog->Field(kHarrisThreshold1), Qt::Key_Return);
      QVERIFY(!s.dialog->isVisible());
      QCOMPARE(s.dialog->result(), int(QDialog::Accepted));
      QCOMPARE(s.windows.closeAllCount, 1);  // the result windows go with the dialog
    }
    {
      // Escape ends at once, without a read.
      Session s;
      s.Type(kLineSkip, "0");
      QTest::keyClick(s.dialog.get(), Qt::Key_Escape);
      QVERIFY(!s.dialog->isVisible());
      QCOMPARE(s.dialog->result(), int(QDialog::Rejected));
      QVERIFY(s.messages.shown.empty());
      QCOMPARE(s.windows.closeAllCount, 1);
    }
    {
      // So does the close box.
      Session s;
      s.Type(kWindowRadius, "x");
      s.dialog->close();
      QVERIFY(!s.dialog->isVisible());
      QCOMPARE(s.dialog->result(), int(QDialog::Rejected));
      QVERIFY(s.messages.shown.empty());
    }
  }
};

std::unique_ptr<QObject> MakeValueExchangeTest() { return std::make_unique<ValueExchangeTest>(); }

}  // namespace tessaly::ui::test

#include "ValueExchangeTest.moc"
