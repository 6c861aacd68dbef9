// Starting the program: its command line, the files it opens at start, the exit code of a bad command
// line; and the real Qt file dialogs and OpenCV windows behind the dialog's interfaces.

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <opencv2/highgui.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "imaging/LoadGrayImage.h"

#include "TestScene.h"
#include "UiFakes.h"
#include "UiTests.h"
#include "ui/ControlIds.h"
#include "ui/FileFilter.h"
#include "ui/OpenCvResultWindows.h"
#include "ui/QtFileChooser.h"
#include "ui/RuntimeDir.h"
#include "ui/StartArguments.h"
#include "ui/TessalyApp.h"

namespace tessaly::ui::test {

namespace {

// Startup is checked at several levels: the parser alone, OpenStartFiles on a scripted Session,
// the built program as a child process, and the real Qt and OpenCV classes in this process. Parse
// serves the cases expected to succeed; it warns about a parse error without failing the test and
// still returns the arguments. For the real file dialogs, the answer must be scheduled before Ask
// is called, because Ask does not return until its modal dialog is closed. Tests that change the
// process environment or open windows restore or close them, since later tests share the process.
StartArguments Parse(const std::vector<std::string>& args) {
  const ParsedStartArguments parsed = ParseStartArguments(args);
  if (!parsed.error.empty()) qWarning("unexpected error: %s", parsed.error.c_str());
  return parsed.arguments;
}

// Answers the next modal file dialog with a name typed into it, after checking what it shows.
void AnswerNextFileDialog(const QString& name, QString* title, QStringList* filters, QString* prefilled) {
  // A zero timer fires once an event loop runs, here the one inside the modal dialog, so this
  // function returns before anything is answered. The lambda copies the three pointers; the
  // variables they point to must live until Ask has returned.
  QTimer::singleShot(0, [=] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      // Schedules the same answer again, and so keeps trying on each pass of the event loop until
      // a file dialog is the active modal widget.
      AnswerNextFileDialog(name, title, filters, prefilled);  // not shown yet
      return;
    }
    *title = dialog->windowTitle();
    *filters = dialog->nameFilters();
    *prefilled = dialog->selectedFiles().value(0);
    // Typed into the name field, as a person would.
    dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(name);
    // QFileDialog keeps accept protected, so it is called by name through the meta-object. It
    // closes the dialog and lets the waiting Ask return.
    QMetaObject::invokeMethod(dialog, "accept");
  });
}

}  // namespace

class StartupTest : public QObject {
  Q_OBJECT

 private slots:
  void commandLine() {
    StartArguments a = Parse({"1.png", "2.png", "3.png", "--fm", "f.FM", "--tm", "t.TM", "--no-pvt"});
    QCOMPARE(a.images, (std::vector<std::string>{"1.png", "2.png", "3.png"}));
    QCOMPARE(*a.fundamentalMatrix, std::string("f.FM"));
    QCOMPARE(*a.trifocalTensor, std::string("t.TM"));
    QVERIFY(!a.pvtTensor);
    // The option --cameras takes exactly three names, so 1.png after them is an image again. The
    // bare -- ends the options, which lets -2.png be an image name despite its dash.
    a = Parse({"--cameras", "a.P", "b.P", "c.P", "1.png", "--", "-2.png"});
    QCOMPARE(a.images, (std::vector<std::string>{"1.png", "-2.png"}));
    QCOMPARE((*a.cameras)[2], std::string("c.P"));
    QVERIFY(a.pvtTensor);
    QVERIFY(Parse({}).images.empty());
    QVERIFY(Parse({"1.png", "--show"}).show);
    QVERIFY(!Parse({"1.png"}).show);

    // The cases cover a fourth image, half of the --fm and --tm pair, an option without its value,
    // --no-pvt without a tensor, two cameras instead of three, both kinds of geometry at once, an
    // unknown option, a repeated one, an empty name, and --show with no image.
    const std::vector<std::vector<std::string>> bad = {
        {"1", "2", "3", "4"}, {"--fm", "f.FM"}, {"--tm", "t.TM"}, {"--fm"}, {"--fm", "--tm", "t.TM"},
        {"--no-pvt"}, {"--cameras", "a.P", "b.P"}, {"--fm", "f", "--tm", "t", "--cameras", "a", "b", "c"},
        {"--bogus"}, {"--fm", "f", "--fm", "g", "--tm", "t"}, {""}, {"--show"}};
    for (const std::vector<std::string>& args : bad) {
      QVERIFY2(!ParseStartArguments(args).error.empty(), args.empty() ? "" : args[0].c_str());
    }
  }

  void badCommandLineExitsWithTwo() {
    QProcess program;
    program.start(QStringLiteral(TESSALY_GUI_PROGRAM), {"--fm", "f.FM"});
    // A program that opened its dialog in spite of the bad command line would not end by itself,
    // and this wait of 30 seconds would return false.
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), 2);
    QVERIFY(program.readAllStandardError().contains("tessaly: --fm needs --tm as well"));
    program.start(QStringLiteral(TESSALY_GUI_PROGRAM), {"--help"});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(program.readAllStandardOutput().startsWith("usage: tessaly"));
    program.start(QStringLiteral(TESSALY_GUI_PROGRAM), {"--version"});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), 0);
    const QString version = QString::fromUtf8(program.readAllStandardOutput());
    // Exactly three numbers are required. The commit part is optional, but when present it needs
    // all 40 lowercase hexadecimal digits, so a shortened hash fails; -modified may follow the
    // hash inside the parentheses.
    QVERIFY2(QRegularExpression(R"(^tessaly \d+\.\d+\.\d+( \(commit [0-9a-f]{40}(-modified)?\))?\n$)")
                 .match(version)
                 .hasMatch(),
             qPrintable(version));
  }

  void startFilesActAsTheirCommands() {
    tessaly::test::TempDir dir;
    const TestScene scene = WriteTestScene(dir);
    {
      Session s;
      OpenStartFiles(*s.dialog, Parse({scene.images[0], scene.images[1], "--cameras", scene.cameras[0],
                                       scene.cameras[1], scene.cameras[2]}));
      // Two images are enough to start with: the third slot stays empty without a message, and the
      // controls checked below are enabled all the same.
      QVERIFY(s.Workspace().GetImage(0) && s.Workspace().GetImage(1) && !s.Workspace().GetImage(2));
      QVERIFY(s.Workspace().GeometryKnown());
      for (int control : {kDetectHarris, kLoadFeaturePoints, kDetectEpipolarGradient, kMatchCorrelation}) {
        QVERIFY(s.Enabled(control));
      }
      QVERIFY(s.messages.shown.empty());
    }
    {
      // This is the cross-product matrix of the vector (1, 0, 0). It has rank 2, as a fundamental
      // matrix must.
      tessaly::test::WriteText(dir.File("f.FM"), "0 0 0 0 0 -1 0 1 0");
      std::string tensor;
      // The numbers 1 to 27 are all different, so a value read back tells its place in the file:
      // index 1 must hold 2.
      for (int n = 1; n <= 27; ++n) tensor += std::to_string(n) + " ";
      tessaly::test::WriteText(dir.File("t.TM"), tensor);
      Session s;
      OpenStartFiles(*s.dialog, Parse({"--fm", dir.File("f.FM"), "--tm", dir.File("t.TM"), "--no-pvt"}));
      QVERIFY(!s.dialog->PvtTensorBox()->isChecked());
      QCOMPARE(s.Workspace().GetMatches(3)->TrifocalTensor()[1], 2.0f);
      QVERIFY(s.Enabled(kMatchCorrelation));
      QVERIFY(!s.Enabled(kDetectHarris));  // no image was given, so nothing was opened
    }
    {
      Session s;
      // The tensor file exists from the block above, so the geometry fails only because of
      // none.FM. The messages come in the order of opening, image first.
      OpenStartFiles(*s.dialog, Parse({dir.File("nothing.png"), "--fm", dir.File("none.FM"), "--tm", dir.File("t.TM")}));
      QCOMPARE(s.messages.shown.size(), size_t(2));
      QVERIFY(s.messages.shown[0].text.find("nothing.png") != std::string::npos);
      QVERIFY(s.messages.shown[1].text.find("none.FM") != std::string::npos);
      QVERIFY(!s.Workspace().GeometryKnown());
      // Detection is enabled even though the image given could not be read, while matching stays
      // disabled because no geometry is known.
      QVERIFY(s.Enabled(kDetectHarris));
      QVERIFY(!s.Enabled(kMatchCorrelation));
    }
  }

  // --show shows what it opened, as "Show" does.
  void startShowsTheImages() {
    tessaly::test::TempDir dir;
    const TestScene scene = WriteTestScene(dir);
    Session s;
    // The missing middle image costs one message and shifts nothing: the windows are Image 1 and
    // Image 3, not 1 and 2.
    OpenStartFiles(*s.dialog, Parse({scene.images[0], dir.File("missing.png"), scene.images[2], "--show"}));
    QCOMPARE(s.messages.shown.size(), size_t(1));
    QCOMPARE(s.windows.windows.size(), size_t(2));
    QVERIFY(SamePixels(s.windows.windows["Image 1"].picture, scene.pictures[0]));
    QCOMPARE(s.windows.windows["Image 3"].flag, 3);
    QCOMPARE(s.Status(), std::string());
  }

  // Without XDG_RUNTIME_DIR the program starts without Qt's warning, in a folder only its user enters.
  void privateRuntimeFolder() {
    tessaly::test::TempDir dir;
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    // Points the child's temporary directory at the test's own, so the folder it makes can be
    // found below and nothing is left in the system's.
    environment.insert(QStringLiteral("TMPDIR"), QString::fromStdString(dir.File("")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TESSALY_GUI_PROGRAM), QStringList());
    QVERIFY(program.waitForStarted());
    QVERIFY(!program.waitForFinished(2500));  // the dialog is up
    program.kill();
    program.waitForFinished();
    QVERIFY(!program.readAllStandardError().contains("XDG_RUNTIME_DIR"));
    // The name ends in the user's number: user 1000 gets tessaly-runtime-1000.
    const std::string folder = dir.File("tessaly-runtime-" + std::to_string(getuid()));
    struct stat status {};
    // lstat does not follow links, so a symbolic link to a directory would fail the S_ISDIR check.
    QVERIFY(lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode));
    QCOMPARE(status.st_mode & 0777, mode_t(0700));

    // A folder of that name that others may enter is not used: a fresh one is made instead.
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR"), savedTmp = qgetenv("TMPDIR");
    // Mode 0755 lets other users list and enter the folder, which must rule out its reuse.
    chmod(folder.c_str(), 0755);
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QByteArray::fromStdString(dir.File("")));
    const std::string chosen = EnsurePrivateRuntimeDir();
    const std::string set = qgetenv("XDG_RUNTIME_DIR").toStdString();
    const std::string again = EnsurePrivateRuntimeDir();  // set now: left alone
    // qgetenv gives a null array for a variable that was not set, so that case is restored by
    // unsetting it, not by setting it to an empty value.
    saved.isNull() ? qunsetenv("XDG_RUNTIME_DIR") : qputenv("XDG_RUNTIME_DIR", saved);
    savedTmp.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", savedTmp);
    // Searching backwards from position 0 can only match at the start, so this tests that the new
    // folder's name is the old one with a dash and more after it.
    QVERIFY(chosen.rfind(folder + "-", 0) == 0);
    QCOMPARE(set, chosen);
    QCOMPARE(again, std::string());
    QVERIFY(lstat(chosen.c_str(), &status) == 0 && (status.st_mode & 0777) == 0700);
    rmdir(chosen.c_str());
  }

  // Every pattern of the image filter names a format the loader reads.
  void imageFilterListsWhatTheLoaderReads() {
    const std::vector<std::string> entries = ToQtFilters(ImageFilesFilter() + "|");
    QCOMPARE(entries.size(), size_t(1));
    const std::string& entry = entries[0];
    QVERIFY(entry.rfind("Image Files (", 0) == 0);
    tessaly::test::TempDir dir;
    const GrayImage picture = tessaly::test::MakeTexture(24, 16, 5);
    // Keeps the text after the opening parenthesis and drops the closing one, leaving patterns
    // separated by spaces.
    std::string patterns = entry.substr(entry.find('(') + 1);
    patterns.pop_back();
    int formats = 0;
    for (size_t start = 0; start < patterns.size();) {
      // For "*.bmp *.jpg" the first end is 5, which gives .bmp, and start becomes 6. No space
      // follows the last pattern, so end is the length, 11; start becomes 12 and the loop ends.
      const size_t end = std::min(patterns.find(' ', start), patterns.size());
      const std::string extension = patterns.substr(start + 1, end - start - 1);  // ".bmp"
      start = end + 1;
      const std::string path = dir.File("picture" + extension);
      // Each writer takes its own kind of picture: black and white, gray, or colour.
      cv::Mat written;
      if (extension == ".pbm") {
        cv::threshold(picture.View(), written, 127, 255, cv::THRESH_BINARY);
      } else if (extension == ".pgm") {
        written = picture.View();
      } else {
        cv::cvtColor(picture.View(), written, cv::COLOR_GRAY2BGR);
      }
      // imwrite picks its encoder from the extension, so each pattern is tested with a real file
      // of its format.
      QVERIFY2(cv::imwrite(path, written), path.c_str());
      const std::optional<GrayImage> read = LoadGrayImage(path);
      // Only the size is compared, since a lossy format such as JPEG does not return the exact
      // gray levels.
      QVERIFY2(read && read->Width() == 24 && read->Height() == 16, path.c_str());
      ++formats;
    }
    // Guards the loop itself: a list with patterns missing would pass each check above, and a
    // pattern added to the filter must be counted here.
    QCOMPARE(formats, 12);
  }

  void qtFilters() {
    // Descriptions and patterns alternate between the bars, and each pair becomes one Qt entry.
    // The semicolons between patterns turn into spaces, which is how Qt separates them.
    QCOMPARE(ToQtFilters("Bitmap Files (*.bmp)|*.bmp|JPEG Files (*.jpg;*.jpeg)|*.jpg;*.jpeg|All Files (*.*)|*.*||"),
             (std::vector<std::string>{"Bitmap Files (*.bmp)", "JPEG Files (*.jpg *.jpeg)", "All Files (*.*)"}));
    QCOMPARE(ToQtFilters("Projection Matrix File (*.P)|*.P|All Files (*.*)|*.*||"),
             (std::vector<std::string>{"Projection Matrix File (*.P)", "All Files (*.*)"}));
    // Only a dot inside the last part of the path counts as an extension. The dot in the folder
    // b.c does not, nor does the leading dot of .hidden; a dot at the very end is completed, not
    // doubled.
    const std::tuple<const char*, const char*, const char*> names[] = {
        {"/a/b/name", "bmp", "/a/b/name.bmp"}, {"/a/b/name.png", "bmp", "/a/b/name.png"},
        {"/a/b.c/name", "corners", "/a/b.c/name.corners"}, {"/a/b/name.", "bmp", "/a/b/name.bmp"},
        {"/a/.hidden", "bmp", "/a/.hidden.bmp"}, {"x.tar.gz", "bmp", "x.tar.gz"}};
    for (const auto& [path, extension, expected] : names) {
      QCOMPARE(WithDefaultExtension(path, extension), std::string(expected));
    }
  }

  // The Qt file dialog: title and filters as given, a typed name returned, the previous name pre-filled.
  void realFileDialog() {
    tessaly::test::TempDir dir;
    QtFileChooser chooser(nullptr);
    std::unique_ptr<FileDialog> dialog = chooser.MakeDialog(
        {FileDialogMode::Save, "bmp", "Bitmap Files (*.bmp)|*.bmp|All Files (*.*)|*.*||"});
    QString title, prefilled;
    QStringList filters;
    AnswerNextFileDialog(QString::fromStdString(dir.File("first.bmp")), &title, &filters, &prefilled);
    QCOMPARE(dialog->Ask("Save Image 1 Feature Points").value_or(""), dir.File("first.bmp"));
    QCOMPARE(title, QStringLiteral("Save Image 1 Feature Points"));
    QCOMPARE(filters, (QStringList{"Bitmap Files (*.bmp)", "All Files (*.*)"}));
    // The same dialog object is asked again, so it can offer the name from its first answer. The
    // new name comes back as typed, without .bmp added.
    AnswerNextFileDialog(QString::fromStdString(dir.File("second")), &title, &filters, &prefilled);
    QCOMPARE(dialog->Ask("Save Image 2 Feature Points").value_or(""), dir.File("second"));
    QCOMPARE(prefilled, QString::fromStdString(dir.File("first.bmp")));
  }

  // The open dialog of "Open": the image formats first, then the filters it always had; the name kept
  // from the previous question stands selected, so that a typed name replaces it.
  void openDialogOfImages() {
    tessaly::test::TempDir dir;
    // The names given to an open dialog must exist, but one letter is enough as content because
    // nothing here decodes the files.
    tessaly::test::WriteText(dir.File("first.png"), "x");
    tessaly::test::WriteText(dir.File("second.png"), "x");
    QtFileChooser chooser(nullptr);
    std::unique_ptr<FileDialog> dialog = chooser.MakeDialog(
        {FileDialogMode::Open, "bmp",
         "Bitmap Files (*.bmp)|*.bmp|JPEG Files (*.jpg;*.jpeg)|*.jpg;*.jpeg|All Files (*.*)|*.*||", ImageFilesFilter()});
    QString title, prefilled, selected;
    QStringList filters;
    AnswerNextFileDialog(QString::fromStdString(dir.File("first.png")), &title, &filters, &prefilled);
    QCOMPARE(dialog->Ask("Open Image 1").value_or(""), dir.File("first.png"));
    QCOMPARE(filters.size(), 4);
    QVERIFY(filters[0].startsWith(QStringLiteral("Image Files (*.bmp ")));
    QCOMPARE(filters.mid(1), (QStringList{"Bitmap Files (*.bmp)", "JPEG Files (*.jpg *.jpeg)", "All Files (*.*)"}));
    // The delay gives the dialog time to appear and fill its name field. Capturing selected by
    // reference is sound because Ask returns only after the dialog has closed.
    QTimer::singleShot(50, [&selected, name = dir.File("second.png")] {
      auto* open = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      auto* edit = open ? open->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
      if (!edit) return;
      // Read before the insert, which replaces the selected text. Without a selection the new name
      // would be added to the old one and Ask would return a wrong path.
      selected = edit->selectedText();
      edit->insert(QString::fromStdString(name));  // typed over the selection
      QMetaObject::invokeMethod(open, "accept");
    });
    QCOMPARE(dialog->Ask("Open Image 2").value_or(""), dir.File("second.png"));
    QCOMPARE(selected, QStringLiteral("first.png"));
  }

  // The OpenCV windows open in our QApplication offscreen, autosize by the flag's lowest bit, and go.
  void openCvWindows() {
    GrayImage picture = tessaly::test::MakeTexture(64, 48, 3);
    OpenCvResultWindows windows;
    // The flags 1 and 3 have their lowest bit set and must give autosized windows; 2 has it clear
    // and must give a normal one.
    windows.Show("Corners 1", 1, picture);
    windows.Show("Corners 2", 2, picture);
    windows.Show("Image 3", 3, picture);
    windows.Show("Corners 1", 1, picture);  // shown again into the same window
    QCOMPARE(cv::getWindowProperty("Corners 1", cv::WND_PROP_AUTOSIZE), double(cv::WINDOW_AUTOSIZE));
    QCOMPARE(cv::getWindowProperty("Corners 2", cv::WND_PROP_AUTOSIZE), double(cv::WINDOW_NORMAL));
    QCOMPARE(cv::getWindowProperty("Image 3", cv::WND_PROP_AUTOSIZE), double(cv::WINDOW_AUTOSIZE));
    int visible = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) visible += widget->isVisible();
    QVERIFY(visible >= 3);
    windows.CloseAll();
    // Lets Qt handle the events still pending from the closing before the windows are counted
    // again.
    QCoreApplication::processEvents();
    visible = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) visible += widget->isVisible();
    // Counts the top-level widgets of the whole process, so a window left visible by an earlier
    // test would fail here too.
    QCOMPARE(visible, 0);
  }
};

// The class is defined only in this source file, so the caller receives it as a plain QObject,
// which it then owns.
std::unique_ptr<QObject> MakeStartupTest() { return std::make_unique<StartupTest>(); }

}  // namespace tessaly::ui::test

#include "StartupTest.moc"
