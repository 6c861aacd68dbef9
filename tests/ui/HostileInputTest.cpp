// Hostile input in the dialog: a file that is no image this tool reads, a cut JPEG, a pipe given as a
// geometry file, files with numbers or points to spare, and too little memory. Each is a message box;
// the dialog never dies or blocks and goes on working.

#include <QTest>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <opencv2/imgcodecs.hpp>

#include "TestScene.h"
#include "UiFakes.h"
#include "UiTests.h"
#include "ui/ControlIds.h"
#include "ui/StartArguments.h"
#include "ui/TessalyApp.h"

namespace tessaly::ui::test {

namespace {

using tessaly::test::WriteText;

// Each test writes its bad file into a temporary directory, gives a scripted Session the names its
// file questions will get, clicks a control and then checks the recorded messages and the
// workspace. Answer must come before Click, because the click is what asks the questions. Forget
// drops what earlier steps recorded, so a later count of messages covers only the step under test.
// The memory test also lowers a limit of the whole process and must put it back.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

void WriteBytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The address space the process uses now, in bytes.
rlim_t AddressSpaceInUse() {
  // The first number in statm is the total program size in pages, so 50000 pages of 4096 bytes
  // give 204800000 bytes. If the file cannot be read, pages stays 0.
  std::ifstream statm("/proc/self/statm");
  unsigned long long pages = 0;
  statm >> pages;
  return static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace

class HostileInputTest : public QObject {
  Q_OBJECT

 private slots:
  void imagesTheToolDoesNotReadAreReportedAtStart() {
    tessaly::test::TempDir dir;
    const TestScene scene = WriteTestScene(dir);
    // A DICOM file has its signature after a preamble of 128 bytes. The content therefore
    // contradicts the .png name.
    WriteBytes(dir.File("dicom.png"), std::string(128, '\0') + "DICM");
    Session s;
    StartArguments arguments;
    arguments.images = {dir.File("dicom.png"), scene.images[1], scene.images[2]};
    OpenStartFiles(*s.dialog, arguments);
    // A single message for three files: the failure leaves slot 0 empty but does not stop the
    // second image from loading.
    QCOMPARE(s.messages.shown.size(), size_t(1));
    QVERIFY(s.messages.shown[0].icon == MessageIcon::Error);
    QVERIFY(Contains(s.messages.shown[0].text, "dicom.png: not an image format this tool reads"));
    QVERIFY(s.Workspace().GetImage(0) == nullptr);
    QVERIFY(s.Workspace().GetImage(1) != nullptr);
  }

  void aCutJpegIsLoadedWithAWarning() {
    tessaly::test::TempDir dir;
    const std::string full = dir.File("full.jpg"), cut = dir.File("cut.jpg");
    cv::imwrite(full, tessaly::test::MakeTexture(320, 240, 5).View());
    const std::string bytes = tessaly::test::ReadText(full);
    // The first half keeps the headers at the front of the file, so part of the picture can still
    // be decoded. That is why an image and a warning are expected, not an error.
    WriteBytes(cut, bytes.substr(0, bytes.size() / 2));
    Session s;
    s.Answer({cut, std::nullopt, std::nullopt});
    s.Click(kOpenImages);
    QVERIFY(s.Workspace().GetImage(0) != nullptr);
    QCOMPARE(s.messages.shown.size(), size_t(1));
    QVERIFY(s.messages.shown[0].icon == MessageIcon::Warning);
    QVERIFY(Contains(s.messages.shown[0].text, "cut.jpg: the JPEG file is cut short"));
  }

  void aPipeIsNotReadAndDoesNotBlock() {
    tessaly::test::TempDir dir;
    const TestScene scene = WriteTestScene(dir);
    const std::string fifo = dir.File("F.FM");
    // Opening a pipe for reading normally waits until a writer opens it, so a loader that simply
    // opened this path would hang the test.
    QCOMPARE(::mkfifo(fifo.c_str(), 0600), 0);  // no program will ever write to it
    Session s;
    s.Answer({scene.images[0], scene.images[1], scene.images[2]});
    s.Click(kOpenImages);
    s.Forget();
    WriteText(dir.File("T.TM"), std::string(27 * 2, ' ').replace(0, 1, "1"));
    s.Answer({fifo, dir.File("T.TM")});
    s.Click(kOpenFundamentalTensor);
    QCOMPARE(s.messages.shown.size(), size_t(1));
    QVERIFY(Contains(s.messages.shown[0].text, "F.FM: is not a regular file"));
    QVERIFY(!s.Workspace().GeometryKnown());
  }

  void filesWithNumbersOrPointsToSpareAreReadWithAWarning() {
    tessaly::test::TempDir dir;
    const TestScene scene = WriteTestScene(dir);
    Session s;
    s.Answer({scene.images[0], scene.images[1], scene.images[2]});
    s.Click(kOpenImages);
    // A 3 x 4 camera matrix has 12 numbers; the appended 1 is the thirteenth.
    WriteText(dir.File("extra.P"), tessaly::test::ReadText(scene.cameras[2]) + "1\n");
    s.Forget();
    s.Answer({scene.cameras[0], scene.cameras[1], dir.File("extra.P")});
    s.Click(kOpenCameras);
    QVERIFY(s.Workspace().GeometryKnown());
    QCOMPARE(s.MessageTexts(), std::vector<std::string>{dir.File("extra.P") + ": holds more than 12 numbers; the first 12 were read"});

    // Three points at two positions: the repeated 10 20 is dropped, so the list counts 2 and the
    // message reports 1.
    WriteText(dir.File("twice.corners"), "10 20\n30 40\n10 20\n");
    s.Forget();
    s.Answer({dir.File("twice.corners"), std::nullopt});
    s.Click(kLoadFeaturePoints);
    QCOMPARE(s.Workspace().GetFeatureList(0)->Count(), 2);
    QCOMPARE(s.MessageTexts(), std::vector<std::string>{dir.File("twice.corners") +
                                                        ": 1 point at a position read before dropped (each position is kept once)."});
  }

  void outOfMemoryIsAMessageAndTheDialogGoesOn() {
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves a huge range of addresses for its shadow memory, far beyond the
    // limit set below.
    QSKIP("an address-space limit cannot be set under AddressSanitizer");
#endif
    tessaly::test::TempDir dir;
    const TestScene scene = WriteTestScene(dir);
    for (int k = 1; k <= 3; ++k) {
      cv::imwrite(dir.File("big" + std::to_string(k) + ".png"), cv::Mat(3000, 4000, CV_8UC1, cv::Scalar(40 * k)));
    }
    Session s;
    s.Answer({dir.File("big1.png"), dir.File("big2.png"), dir.File("big3.png")});
    s.Click(kOpenImages);
    s.Answer({scene.cameras[0], scene.cameras[1], scene.cameras[2]});
    s.Click(kOpenCameras);
    s.Forget();
    // Room for a little more than what is in use: not for the seven float images of an epipolar-gradient
    // detector of a 12-megapixel image.
    rlimit saved{};
    getrlimit(RLIMIT_AS, &saved);
    // The margin is 104857600 bytes. One float image of 4000 x 3000 takes 48000000, so two fit and
    // seven, at 336000000, do not. The hard limit is passed on unchanged, since an ordinary
    // process could not raise it again.
    const rlimit tight{AddressSpaceInUse() + (100u << 20), saved.rlim_max};
    setrlimit(RLIMIT_AS, &tight);
    s.Click(kDetectEpipolarGradient);
    // Restored before the checks: a failed QCOMPARE returns from the function at once and would
    // leave the tight limit on later tests.
    setrlimit(RLIMIT_AS, &saved);
    QCOMPARE(s.messages.shown.size(), size_t(1));
    QVERIFY(s.messages.shown[0].icon == MessageIcon::Error);
    QVERIFY2(Contains(s.messages.shown[0].text,
                      "out of memory preparing the epipolar-gradient detector in image 1, 4000 x 3000"),
             s.messages.shown[0].text.c_str());
    // With its memory back the same dialog does the work.
    s.Forget();
    // Only the images are replaced; the cameras opened before the failure still serve the
    // detector.
    s.Answer({scene.images[0], scene.images[1], scene.images[2]});
    s.Click(kOpenImages);
    s.Click(kDetectEpipolarGradient);
    QVERIFY(s.messages.shown.empty());
    QVERIFY(s.Workspace().GetFeatureList(1)->Count() > 0);
  }
};

std::unique_ptr<QObject> MakeHostileInputTest() { return std::make_unique<HostileInputTest>(); }

}  // namespace tessaly::ui::test

#include "HostileInputTest.moc"
