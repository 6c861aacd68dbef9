// Results that cannot be right, in the dialog: too few feature points, F and T that disagree and 0
// matches stand on the warning line (never in a box, so no command waits); an image above the size
// bound is read only after "Yes".

#include <QTest>

#include <cmath>
#include <fstream>

#include "OpenScene.h"
#include "TestScene.h"
#include "UiFakes.h"
#include "UiTests.h"
#include "files/FeaturePointFile.h"
#include "files/GeometryFiles.h"
#include "ui/ControlIds.h"

namespace tessaly::ui::test {

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string Warnings(const Session& s) { return s.dialog->WarningLine()->text().toStdString(); }

// Three cameras of the scene's 160 x 120 images turned about the vertical, so that the tensor read in
// the other order of its file gives other transfers (for cameras that only shift it would not).
Geometry TurnedGeometry() {
  std::array<ProjectionMatrix, 3> cameras{};
  for (int k = 0; k < 3; ++k) {
    const double turn = 0.07 * k, c = std::cos(turn), s = std::sin(turn), f = 200, cx = 80, cy = 60;
    const double Rt[3][4] = {{c, 0, s, -0.4 * k}, {0, 1, 0, 0.05 * k}, {-s, 0, c, 5}};
    for (int col = 0; col < 4; ++col) {
      cameras[k][static_cast<size_t>(col)] = f * Rt[0][col] + cx * Rt[2][col];
      cameras[k][static_cast<size_t>(4 + col)] = f * Rt[1][col] + cy * Rt[2][col];
      cameras[k][static_cast<size_t>(8 + col)] = Rt[2][col];
    }
  }
  return DeriveGeometry(cameras[0], cameras[1], cameras[2]).value;
}

}  // namespace

class WarningLineTest : public QObject {
  Q_OBJECT

 private slots:
  void fewFeaturePointsNameAuto() {
    tessaly::test::TempDir dir;
    const TestScene scene = WriteTestScene(dir);
    Session s;
    s.Answer({scene.images[0], scene.images[1], scene.images[2]});
    s.Click(kOpenImages);
    QCOMPARE(Warnings(s), std::string());

    s.Type(kHarrisThreshold1, "1e9");
    s.Type(kHarrisThreshold2, "0");
    s.Click(kDetectHarris);
    const std::string few = Warnings(s);
    QVERIFY2(Contains(few, "Image 1 has only 0 feature points") && Contains(few, "\"Auto\""), few.c_str());
    QVERIFY(!Contains(few, "Image 2"));
    QVERIFY(Contains(s.Status(), "Image 1 : 0 corners, Image 2 : "));  // the status line keeps its format

    // Points read from files are judged alike: three points in image 1, every corner in image 2.
    s.Type(kHarrisThreshold1, "0");
    s.Click(kDetectHarris);
    QCOMPARE(Warnings(s), std::string());
    const std::string three = dir.File("three.corners"), all = dir.File("all.corners");
    tessaly::test::WriteText(three, "40 40\n50 60\n70 80\n");
    std::string error;
    QVERIFY(WriteFeaturePointFile(all, *s.Workspace().GetFeatureList(1), &error));
    s.Answer({three, all});
    s.Click(kLoadFeaturePoints);
    QVERIFY2(Contains(Warnings(s), "Image 1 has only 3 feature points from the point files"), Warnings(s).c_str());

    s.Click(kClearFeaturePoints);
    QCOMPARE(Warnings(s), std::string());
    QVERIFY(s.messages.shown.empty());
  }

  void tensorReadInTheOtherOrderNamesPvtTensor() {
    tessaly::test::TempDir dir;
    const TestScene scene = WriteTestScene(dir);
    const Geometry geometry = TurnedGeometry();
    const std::string fm = dir.File("F.FM"), tm = dir.File("T.TM");
    std::string error;
    QVERIFY(WriteFundamentalMatrixFile(fm, geometry.F, &error));
    QVERIFY(WriteTrifocalTensorFile(tm, geometry.T, &error, true));
    Session s;
    s.Answer({scene.images[0], scene.images[1], scene.images[2]});
    s.Click(kOpenImages);

    for (const bool pvt : {false, true}) {
      s.dialog->PvtTensorBox()->setChecked(pvt);
      s.Answer({fm, tm});
      s.Click(kOpenFundamentalTensor);
      const std::string warnings = Warnings(s);
      if (pvt) {
        QVERIFY2(!Contains(warnings, "F and T disagree"), warnings.c_str());
      } else {
        QVERIFY2(Contains(warnings, "F and T disagree") &&
                     Contains(warnings, "Read with \"PVT Tensor\" checked, the tensor file agrees with F"),
                 warnings.c_str());
        // It stands through a matching with that geometry.
        s.Click(kDetectHarris);
        s.Click(kMatchCorrelation);
        QVERIFY(Contains(Warnings(s), "F and T disagree"));
      }
    }
    QVERIFY(s.messages.shown.empty());
  }

  void zeroMatchesSayWhichStepLostThem() {
    tessaly::test::TempDir dir;
    const TestScene scene = WriteTestScene(dir);
    Session s;
    OpenScene(s, scene);
    s.Type(kHarrisThreshold1, "0");
    s.Type(kHarrisThreshold2, "0");
    s.Click(kDetectHarris);
    const int points1 = s.Workspace().GetFeatureList(0)->Count(), points2 = s.Workspace().GetFeatureList(1)->Count();

    s.Type(kCorrelationThreshold, "1.5");  // above any correlation
    s.Click(kMatchCorrelation);
    QCOMPARE(s.Status(), std::string("0 matches"));
    QVERIFY2(Contains(Warnings(s), "0 matches: the matching paired none of the " + std::to_string(points1) + " and " +
                                       std::to_string(points2) + " feature points"),
             Warnings(s).c_str());

    s.Type(kCorrelationThreshold, "0.5");
    s.Click(kMatchCorrelation);
    const int matches = s.Workspace().GetMatches(3)->Count();
    QVERIFY(matches > 0);
    QVERIFY2(!Contains(Warnings(s), "0 matches"), Warnings(s).c_str());
    s.Type(kDispGradThreshold, "-1");  // no disparity gradient is below it
    s.Click(kRemoveInconsistencies);
    QCOMPARE(s.Status(), std::string("0 matches"));
    QVERIFY2(Contains(Warnings(s), "\"Remove Inconsistencies\" removed all " + std::to_string(matches) + " matches"),
             Warnings(s).c_str());
    s.Click(kClearMatches);
    QVERIFY(!Contains(Warnings(s), "0 matches"));

    s.Type(kHarrisThreshold2, "1e9");
    s.Type(kEgDetectThreshold, "1e9");
    s.Click(kDetectCombined);
    QCOMPARE(s.Workspace().GetFeatureList(1)->Count(), 0);
    s.Click(kMatchEpipolarGradient);
    QVERIFY2(Contains(Warnings(s), "0 matches: image 2 has no feature points"), Warnings(s).c_str());
    // New points make that reason old news.
    s.Type(kHarrisThreshold2, "0");
    s.Click(kDetectHarris);
    QVERIFY2(!Contains(Warnings(s), "0 matches"), Warnings(s).c_str());
    QVERIFY(s.messages.shown.empty());
  }

  void imageAboveTheSizeBoundIsReadOnlyAfterYes() {
    tessaly::test::TempDir dir;
    const TestScene scene = WriteTestScene(dir);
    const std::string bomb = dir.File("bomb.png");
    std::ofstream(bomb, std::ios::binary) << tessaly::test::PngHeaderOnly(12000, 9000);
    Session s;
    s.Answer({scene.images[0], scene.images[1], scene.images[2]});
    s.Click(kOpenImages);
    QVERIFY(s.messages.questions.empty());

    // "No": nothing changes and nothing more is said.
    s.messages.answers = {false};
    s.Answer({bomb, std::nullopt, std::nullopt});
    s.Click(kOpenImages);
    QCOMPARE(s.messages.questions.size(), size_t(1));
    const std::string& question = s.messages.questions[0];
    QVERIFY2(Contains(question, "Image 1: " + bomb + " is 12000 x 9000 pixels (108.0 megapixels), above the bound of "
                                                     "100 megapixels") &&
                 Contains(question, " GB of memory"),
             question.c_str());
    QVERIFY(s.messages.shown.empty());
    QVERIFY(SamePixels(*s.Workspace().GetImage(0), scene.pictures[0]));

    // "Yes": the file is read, and this one holds no pixels, so it is reported and the slot still kept.
    s.messages.answers = {true};
    s.Answer({bomb, std::nullopt, std::nullopt});
    s.Click(kOpenImages);
    QCOMPARE(s.messages.questions.size(), size_t(2));
    QCOMPARE(s.messages.shown.size(), size_t(1));
    QVERIFY2(Contains(s.messages.shown[0].text, "Image 1 was not loaded.\n" + bomb), s.messages.shown[0].text.c_str());
    QVERIFY(SamePixels(*s.Workspace().GetImage(0), scene.pictures[0]));
  }
};

std::unique_ptr<QObject> MakeWarningLineTest() { return std::make_unique<WarningLineTest>(); }

}  // namespace tessaly::ui::test

#include "WarningLineTest.moc"
