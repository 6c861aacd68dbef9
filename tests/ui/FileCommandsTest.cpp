// The file commands of the dialog: feature points and matches saved and read back, the questions they
// ask, bad files, and the exported pictures, which equal the windows' pictures.

#include <QTest>

#include <opencv2/imgcodecs.hpp>

#include "TestScene.h"
#include "UiFakes.h"
#include "UiTests.h"
#include "files/FeaturePointFile.h"
#include "files/MatchFile.h"
#include "ui/ControlIds.h"

namespace tessaly::ui::test {

namespace {

using tessaly::test::FileExists;
using tessaly::test::ReadText;
using tessaly::test::WriteText;

GrayImage ReadBack(const std::string& path) {
  const cv::Mat mat = cv::imread(path, cv::IMREAD_UNCHANGED);
  GrayImage image(mat.cols, mat.rows);
  if (mat.type() == CV_8UC1) mat.copyTo(image.View());
  return image;
}

void OpenImages(Session& s, const TestScene& scene) {
  s.Answer({scene.images[0], scene.images[1], scene.images[2]});
  s.Click(kOpenImages);
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

class FileCommandsTest : public QObject {
  Q_OBJECT

 private slots:
  void featurePointFiles() {
    tessaly::test::TempDir dir;
    const TestScene scene = WriteTestScene(dir);
    Session s;
    OpenImages(s, scene);
    s.Click(kDetectHarris);
    const FeaturePointList list1 = *s.Workspace().GetFeatureList(0), list2 = *s.Workspace().GetFeatureList(1);
    QVERIFY(list1.Count() > 0 && list2.Count() > 0);

    // Saved through one dialog; a name typed without extension gets ".corners".
    s.Forget();
    s.Answer({dir.File("one"), dir.File("two.corners")});
    s.Click(kSaveFeaturePoints);
    QCOMPARE(s.Titles(), (std::vector<std::string>{"Save Image 1 Feature Points", "Save Image 2 Feature Points"}));
    QCOMPARE(s.files.asked[0].dialogId, s.files.asked[1].dialogId);
    QVERIFY(s.files.asked[0].form.mode == FileDialogMode::Save);
    QCOMPARE(s.files.asked[0].form.filter, std::string("Corners Files (*.corners)|*.corners|All Files (*.*)|*.*||"));
    QCOMPARE(ReadText(dir.File("one.corners")), FormatFeaturePoints(list1));
    QCOMPARE(ReadText(dir.File("two.corners")), FormatFeaturePoints(list2));

    // An existing file is replaced only after "Yes"; "No" asks for another name.
    WriteText(dir.File("one.corners"), "1 2\n");
    s.Forget();
    s.messages.answers = {false, true};
    s.Answer({dir.File("one"), dir.File("one.corners"), std::nullopt});
    s.Click(kSaveFeaturePoints);
    QCOMPARE(s.Titles(), (std::vector<std::string>{"Save Image 1 Feature Points", "Save Image 1 Feature Points",
                                                   "Save Image 2 Feature Points"}));
    QCOMPARE(s.messages.questions.size(), size_t(2));
    QVERIFY(Contains(s.messages.questions[0], dir.File("one.corners") + " already exists."));
    QCOMPARE(ReadText(dir.File("one.corners")), FormatFeaturePoints(list1));

    // Loading them back with the same radius gives the same lists, and records the radius.
    s.Click(kClearFeaturePoints);
    s.Forget();
    s.Answer({dir.File("one.corners"), dir.File("two.corners")});
    s.Click(kLoadFeaturePoints);
    QCOMPARE(s.Titles(), (std::vector<std::string>{"Open Corner File for Image 1", "Open Corner File for Image 2"}));
    QCOMPARE(s.files.asked[0].dialogId, s.files.asked[1].dialogId);
    QCOMPARE(s.files.asked[0].form.filter, std::string("Corners File (*.corners)|*.corners|All Files (*.*)|*.*||"));
    QVERIFY(*s.Workspace().GetFeatureList(0) == list1);
    QVERIFY(*s.Workspace().GetFeatureList(1) == list2);
    QCOMPARE(s.Status(), "Image 1 : " + std::to_string(list1.Count()) + " corners, Image 2 : " +
                             std::to_string(list2.Count()) + " corners");
    QVERIFY(s.messages.shown.empty());

    // A larger radius at loading drops the points near the border; a cancelled image stays empty.
    s.Type(kWindowRadius, "20");
    s.Answer({dir.File("one.corners"), std::nullopt});
    s.Click(kLoadFeaturePoints);
    FeaturePointList inner;
    for (const FeaturePoint& p : list1) {
      if (p.x >= 20 && p.x < 160 - 20 && p.y >= 20 && p.y < 120 - 20) inner.Append(p);
    }
    QVERIFY(inner.Count() < list1.Count());
    QVERIFY(*s.Workspace().GetFeatureList(0) == inner);
    QVERIFY(s.Workspace().GetFeatureList(1)->Empty());
    QCOMPARE(s.dialog->DetectWindowRadius(), 20);

    // A bad line stops the reading with a message saying where; the points before it are kept.
    s.Type(kWindowRadius, "4");
    WriteText(dir.File("bad.corners"), "10 20\n30.9 40\n50 x\n60 70\n");
    s.Forget();
    s.Answer({dir.File("bad.corners"), dir.File("missing.corners")});
    s.Click(kLoadFeaturePoints);
    QCOMPARE(s.Workspace().GetFeatureList(0)->Points(),
             (std::vector<FeaturePoint>{FeaturePoint(10, 20), FeaturePoint(30, 40)}));
    QVERIFY(s.Workspace().GetFeatureList(1)->Empty());
    QCOMPARE(s.messages.shown.size(), size_t(2));
    QVERIFY(s.messages.shown[0].icon == MessageIcon::Warning);
    QVERIFY(Contains(s.messages.shown[0].text, "bad.corners"));
    QVERIFY(Contains(s.messages.shown[0].text, "line 3"));
    QVERIFY(s.messages.shown[1].icon == MessageIcon::Error);
    QVERIFY(Contains(s.messages.shown[1].text, "missing.corners"));
    QCOMPARE(s.Status(), std::string("Image 1 : 2 corners, Image 2 : 0 corners"));
  }

  void matchFiles() {
    tessaly::test::TempDir dir;
    const TestScene scene = WriteTestScene(dir);
    Session s;
    OpenImages(s, scene);
    s.Forget();
    WriteText(dir.File("m.matches"), "10 20 16 20 13 14\n30 40 36 40 33 34\n10 20 16 20 13 14\n-5 7 1 7 -2 1");
    s.Answer({dir.File("m.matches")});
    s.Click(kAddMatches);
    QCOMPARE(s.Titles(), std::vector<std::string>{"Open Matches"});
    QCOMPARE(s.files.asked[0].form.filter, std::string("Matches File (*.matches)|*.matches|All Files (*.*)|*.*||"));
    QCOMPARE(s.files.asked[0].form.defaultExtension, std::string("matches"));
    const std::vector<Match> expected{Match(10, 20, 16, 20, 13, 14), Match(30, 40, 36, 40, 33, 34),
                                      Match(-5, 7, 1, 7, -2, 1)};
    QVERIFY(s.Workspace().GetMatches(3)->Records() == expected);
    QCOMPARE(s.Status(), std::string("3 matches"));

    s.Forget();
    s.Answer({dir.File("saved")});
    s.Click(kSaveMatches);
    QCOMPARE(s.Titles(), std::vector<std::string>{"Save Matches"});
    QCOMPARE(s.files.asked[0].form.filter, std::string("Matches Files (*.matches)|*.matches|All Files (*.*)|*.*||"));
    QCOMPARE(ReadText(dir.File("saved.matches")), std::string("10 20 16 20 13 14\n30 40 36 40 33 34\n-5 7 1 7 -2 1\n"));

    // Cleared and added back: the same records in the same order; added again: nothing new.
    s.Click(kClearMatches);
    QCOMPARE(s.Status(), std::string("0 matches"));
    s.Answer({dir.File("saved.matches")});
    s.Click(kAddMatches);
    s.Answer({dir.File("saved.matches")});
    s.Click(kAddMatches);
    QVERIFY(s.Workspace().GetMatches(3)->Records() == expected);

    // A bad record: the complete ones before it are added, and a message says where reading stopped.
    WriteText(dir.File("bad.matches"), "1 2 3 4 5 6\n7 8 9 10 11 12.5\n13 14 15 16 17 18\n");
    s.Forget();
    s.Answer({dir.File("bad.matches")});
    s.Click(kAddMatches);
    QCOMPARE(s.Workspace().GetMatches(3)->Count(), 4);
    QCOMPARE(s.messages.shown.size(), size_t(1));
    QVERIFY(Contains(s.messages.shown[0].text, "bad.matches"));
    QVERIFY(Contains(s.messages.shown[0].text, "line 2"));
    QCOMPARE(s.Status(), std::string("4 matches"));

    // A file that cannot be read adds nothing, and says so.
    s.Forget();
    s.Answer({dir.File("none.matches")});
    s.Click(kAddMatches);
    QCOMPARE(s.Workspace().GetMatches(3)->Count(), 4);
    QCOMPARE(s.messages.shown.size(), size_t(1));
    QVERIFY(Contains(s.messages.shown[0].text, "none.matches"));

    // A save that cannot be written is reported and leaves nothing behind.
    s.Forget();
    s.Answer({dir.File("no-such-folder/x.matches")});
    s.Click(kSaveMatches);
    QCOMPARE(s.messages.shown.size(), size_t(1));
    QVERIFY(Contains(s.messages.shown[0].text, "x.matches"));
  }

  // The saved pictures equal, pixel for pixel, what the result windows show.
  void exportEqualsWindows() {
    tessaly::test::TempDir dir;
    const TestScene scene = WriteTestScene(dir);
    Session s;
    OpenImages(s, scene);
    s.Click(kDetectHarris);
    WriteText(dir.File("m.matches"), "10 20 16 20 13 14\n30 40 36 40 33 34\n100 90 106 90 103 84\n");
    s.Answer({dir.File("m.matches")});
    s.Click(kAddMatches);

    s.Forget();
    s.Answer({dir.File("c1"), dir.File("c2.bmp")});
    s.Click(kSaveFeatureImages);
    QCOMPARE(s.Titles(), (std::vector<std::string>{"Save Image 1 Feature Points", "Save Image 2 Feature Points"}));
    QVERIFY(s.files.asked[0].dialogId != s.files.asked[1].dialogId);  // a fresh dialog per picture
    QCOMPARE(s.files.asked[0].form.filter, std::string("Bitmap Files (*.bmp)|*.bmp|All Files (*.*)|*.*||"));
    QCOMPARE(s.files.asked[0].form.defaultExtension, std::string("bmp"));
    QVERIFY(SamePixels(ReadBack(dir.File("c1.bmp")), s.windows.windows["Corners 1"].picture));
    QVERIFY(SamePixels(ReadBack(dir.File("c2.bmp")), s.windows.windows["Corners 2"].picture));
    QVERIFY(!SamePixels(ReadBack(dir.File("c1.bmp")), scene.pictures[0]));

    s.Forget();
    s.Answer({std::nullopt, dir.File("m2.bmp")});  // a cancelled picture skips only itself
    s.Click(kSaveMatchImages);
    QCOMPARE(s.Titles(), (std::vector<std::string>{"Save Image 1-2 Match Vectors", "Save Image 2-3 Match Vectors"}));
    QVERIFY(SamePixels(ReadBack(dir.File("m2.bmp")), s.windows.windows["Matches 2-3"].picture));
    for (int k = 0; k < 3; ++k) QVERIFY(SamePixels(*s.Workspace().GetImage(k), scene.pictures[k]));

    // An extension without an image format is reported; nothing is written.
    s.Forget();
    s.Answer({dir.File("x.unknownformat"), std::nullopt});
    s.Click(kSaveFeatureImages);
    QCOMPARE(s.messages.shown.size(), size_t(1));
    QVERIFY(Contains(s.messages.shown[0].text, "x.unknownformat"));
    QVERIFY(!FileExists(dir.File("x.unknownformat")));

    // Empty lists and an empty match set give the plain images.
    s.Click(kClearFeaturePoints);
    s.Click(kClearMatches);
    s.Answer({dir.File("p1.bmp"), std::nullopt});
    s.Click(kSaveFeatureImages);
    s.Answer({std::nullopt, dir.File("p2.bmp")});
    s.Click(kSaveMatchImages);
    QVERIFY(SamePixels(ReadBack(dir.File("p1.bmp")), scene.pictures[0]));
    QVERIFY(SamePixels(ReadBack(dir.File("p2.bmp")), scene.pictures[1]));
  }

  void geometryFiles() {
    tessaly::test::TempDir dir;
    Session s;
    s.Click(kOpenImages);
    s.Forget();
    WriteText(dir.File("f.FM"), "0 0 0 0 0 -1 0 1 0");
    std::string tensor;
    for (int n = 1; n <= 27; ++n) tensor += std::to_string(n) + (n % 9 ? " " : "\n");
    WriteText(dir.File("t.TM"), tensor);
    WriteText(dir.File("short.TM"), "1 2 3");

    // The first question cancelled: the second is still asked, and nothing is installed.
    s.Answer({std::nullopt, dir.File("t.TM")});
    s.Click(kOpenFundamentalTensor);
    QCOMPARE(s.Titles(), (std::vector<std::string>{"Open Fundamental Matrix", "Open Trifocal Tensor"}));
    QCOMPARE(s.files.asked[0].form.filter, std::string("Fundamental Matrix File (*.FM)|*.FM|All Files (*.*)|*.*||"));
    QCOMPARE(s.files.asked[1].form.filter, std::string("Trifocal Tensor Files (*.TM)|*.TM|All Files (*.*)|*.*||"));
    QCOMPARE(s.files.asked[1].form.defaultExtension, std::string("TM"));
    QVERIFY(!s.Workspace().GeometryKnown());
    QVERIFY(!s.Enabled(kMatchCorrelation));

    // A short tensor file is reported by name and installs nothing.
    s.Answer({dir.File("f.FM"), dir.File("short.TM")});
    s.Click(kOpenFundamentalTensor);
    QVERIFY(!s.Workspace().GeometryKnown());
    QCOMPARE(s.messages.shown.size(), size_t(1));
    QVERIFY(Contains(s.messages.shown[0].text, "short.TM"));
    QVERIFY(!s.Enabled(kMatchCorrelation));

    // The check box at the click decides how the tensor is read.
    s.dialog->PvtTensorBox()->setChecked(false);
    s.Answer({dir.File("f.FM"), dir.File("t.TM")});
    s.Click(kOpenFundamentalTensor);
    QVERIFY(s.Workspace().GeometryKnown());
    QCOMPARE(s.Workspace().GetMatches(3)->TrifocalTensor()[1], 2.0f);
    QCOMPARE(s.Workspace().GetMatches(3)->TrifocalTensor()[3], 4.0f);
    for (int control : {kDetectEpipolarGradient, kDetectCombined, kMatchCorrelation}) QVERIFY(s.Enabled(control));
    s.dialog->PvtTensorBox()->setChecked(true);
    s.Answer({dir.File("f.FM"), dir.File("t.TM")});
    s.Click(kOpenFundamentalTensor);
    QCOMPARE(s.Workspace().GetMatches(3)->TrifocalTensor()[1], 4.0f);
    QCOMPARE(s.Workspace().GetMatches(3)->TrifocalTensor()[9], 10.0f);

    // Cameras that give no geometry are reported; the geometry in force stays.
    WriteText(dir.File("zero.P"), "0 0 0 0 0 0 0 0 0 0 0 0");
    s.Forget();
    s.Answer({dir.File("zero.P"), dir.File("zero.P"), dir.File("zero.P")});
    s.Click(kOpenCameras);
    QCOMPARE(s.messages.shown.size(), size_t(1));
    QCOMPARE(s.Workspace().GetMatches(3)->TrifocalTensor()[1], 4.0f);
  }
};

std::unique_ptr<QObject> MakeFileCommandsTest() { return std::make_unique<FileCommandsTest>(); }

}  // namespace tessaly::ui::test

#include "FileCommandsTest.moc"
