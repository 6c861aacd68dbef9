// The result windows on a screen: where they open, how large, what they show under the cursor, the
// readable marks; and the geometry of their placement on its own. The dialog on a screen smaller than
// its controls.

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "TestScene.h"
#include "UiFakes.h"
#include "UiTests.h"
#include "ui/ControlIds.h"
#include "ui/ImageWindow.h"
#include "ui/QtResultWindows.h"
#include "ui/StartArguments.h"
#include "ui/TessalyApp.h"
#include "ui/WindowPlacement.h"

namespace tessaly::ui::test {

namespace {

// The screen the windows are laid out on. The offscreen platform's own screen (800 x 600) is smaller
// than the dialog, so the windows are given a desktop-sized one.
const QRect kScreen(0, 0, 1920, 1200);

// A dialog with scripted questions and messages and the real result windows.
struct ScreenSession {
  FileScript files;
  MessageLog messages;
  std::unique_ptr<TessalyDlg> dialog;

  ScreenSession() {
    DialogServices services;
    services.files = std::make_unique<ScriptedFileChooser>(files);
    services.messages = std::make_unique<RecordingMessageBoxes>(messages, files);
    auto windows = std::make_unique<QtResultWindows>(nullptr);
    QtResultWindows* shown = windows.get();
    services.windows = std::move(windows);
    dialog = std::make_unique<TessalyDlg>(std::move(services));
    shown->SetDialog(dialog.get());
    shown->SetAvailableArea(kScreen);
    dialog->move(kScreen.topLeft());
    dialog->show();
  }
};

// Makes the window active, so that its keys reach it, and sends a key.
void PressKey(QWidget* window, Qt::Key key) {
  QApplication::setActiveWindow(window);
  QTest::keyClick(window, key);
}

void Drag(QWidget* view, QPoint from, QPoint to) {
  QTest::mousePress(view, Qt::LeftButton, {}, from);
  QMouseEvent move(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view, &move);
  QTest::mouseRelease(view, Qt::LeftButton, {}, to);
}

std::map<std::string, ImageWindow*> OpenWindows() {
  std::map<std::string, ImageWindow*> windows;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* window = qobject_cast<ImageWindow*>(widget); window && window->isVisible()) {
      windows[window->windowTitle().toStdString()] = window;
    }
  }
  return windows;
}

void RunWholeSession(ScreenSession& s, const TestScene& scene) {
  StartArguments arguments;
  arguments.images = {scene.images[0], scene.images[1], scene.images[2]};
  arguments.cameras = scene.cameras;
  arguments.show = true;
  OpenStartFiles(*s.dialog, arguments);
  s.dialog->Button(kDetectHarris)->click();
  s.dialog->Button(kMatchCorrelation)->click();
}

}  // namespace

class ResultWindowsTest : public QObject {
  Q_OBJECT

 private slots:
  // Pictures larger than the screen: all seven windows open scaled, inside the available area and
  // clear of the dialog.
  void largePicturesFitBesideTheDialog() {
    const QRect available = kScreen;
    tessaly::test::TempDir dir;
    const TestScene scene = WriteTestScene(dir, available.width() + 200, available.height() + 100);
    ScreenSession s;
    RunWholeSession(s, scene);
    QVERIFY(s.messages.shown.empty());
    const std::map<std::string, ImageWindow*> windows = OpenWindows();
    QCOMPARE(windows.size(), size_t(7));
    const QRect dialogFrame = s.dialog->frameGeometry();
    for (const auto& [name, window] : windows) {
      const QRect frame = window->frameGeometry();
      QVERIFY2(available.contains(frame), name.c_str());
      QVERIFY2(!frame.intersects(dialogFrame), name.c_str());
      const QSize view = window->View()->size();
      QVERIFY2(view.width() < scene.pictures[0].Width() && view.height() < scene.pictures[0].Height(), name.c_str());
      QVERIFY2(window->View()->Scale() < 1, name.c_str());
    }
    // Images first, then corners, then matches: the first window of each group stands at the start
    // of the order, so "Image 1" at the top-left corner of the free area.
    QCOMPARE(windows.at("Image 1")->frameGeometry().topLeft(), QPoint(dialogFrame.right() + 1, available.top()));
  }

  // A picture that fits keeps its size, pixel for pixel; a window the user moved stays where it is.
  void smallPicturesKeepTheirSize() {
    tessaly::test::TempDir dir;
    const TestScene scene = WriteTestScene(dir, 64, 48);
    ScreenSession s;
    RunWholeSession(s, scene);
    std::map<std::string, ImageWindow*> windows = OpenWindows();
    QCOMPARE(windows.size(), size_t(7));
    for (const auto& [name, window] : windows) {
      QCOMPARE(window->View()->size(), QSize(64, 48));
      QCOMPARE(window->View()->Scale(), 1.0);
      QVERIFY2(!window->frameGeometry().intersects(s.dialog->frameGeometry()), name.c_str());
    }
    // The first column holds the windows in the fixed order, top to bottom.
    QVERIFY(windows.at("Image 1")->y() < windows.at("Image 2")->y());
    QVERIFY(windows.at("Image 3")->y() < windows.at("Corners 1")->y());
    ImageWindow* corners = windows.at("Corners 1");
    corners->move(corners->pos() + QPoint(7, 5));
    const QPoint moved = corners->pos();
    s.dialog->Button(kDetectHarris)->click();
    QCOMPARE(corners->pos(), moved);
    // A closed window opens again at its place in the order.
    const QPoint first = windows.at("Image 1")->pos();
    windows.at("Image 1")->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    s.dialog->Button(kShowImages)->click();
    QCOMPARE(OpenWindows().at("Image 1")->pos(), first);
  }

  // Coordinates and gray level of the image under the cursor; zoom and pan keep the picture on screen.
  void zoomPanAndPixelUnderTheCursor() {
    tessaly::test::TempDir dir;
    const TestScene scene = WriteTestScene(dir, 64, 48);
    ScreenSession s;
    RunWholeSession(s, scene);
    ImageWindow* window = OpenWindows().at("Corners 1");
    ImageView* view = window->View();
    const GrayImage& image = scene.pictures[0];
    QCOMPARE(view->PixelText(QPointF(10.5, 20.5)), QStringLiteral("(x=10, y=20) ~ L:%1").arg(image.At(10, 20)));
    QVERIFY(view->PixelText(QPointF(-1, 3)).isEmpty());
    view->ZoomAt(4, QPointF(32, 24));  // the point under the cursor stays
    QCOMPARE(view->Scale(), 4.0);
    QCOMPARE(view->ImagePosition(QPointF(32, 24)), QPointF(32, 24));
    QCOMPARE(view->PixelText(QPointF(0.5, 0.5)), QStringLiteral("(x=24, y=18) ~ L:%1").arg(image.At(24, 18)));
    view->Pan(QPointF(1000, 1000));  // no further than the picture's corner
    QCOMPARE(view->ImagePosition(QPointF(0, 0)), QPointF(0, 0));
    Drag(view, QPoint(10, 10), QPoint(2, 6));
    QCOMPARE(view->ImagePosition(QPointF(0, 0)), QPointF(2, 1));
    PressKey(window, Qt::Key_0);  // fit
    QCOMPARE(view->Scale(), 1.0);
    PressKey(window, Qt::Key_Plus);
    QCOMPARE(view->Scale(), ImageView::kZoomStep);
    QVERIFY(window->StatusBar()->text().endsWith(QStringLiteral("125%")));
  }

  // Readable marks: coloured on screen when asked, never in the picture the dialog saves.
  void readableMarksOnScreenOnly() {
    tessaly::test::TempDir dir;
    const TestScene scene = WriteTestScene(dir);
    ScreenSession s;
    RunWholeSession(s, scene);
    const std::map<std::string, ImageWindow*> windows = OpenWindows();
    auto coloured = [](const QImage& shot) {
      int count = 0;
      for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
          const QColor c = shot.pixelColor(x, y);
          count += c.red() != c.green() || c.green() != c.blue();
        }
      }
      return count;
    };
    QVERIFY(!windows.at("Image 1")->ReadableMarksAction()->isEnabled());  // nothing to mark
    for (const char* name : {"Corners 1", "Matches 2-3"}) {
      ImageWindow* window = windows.at(name);
      QVERIFY(window->ReadableMarksAction()->isEnabled());
      QCOMPARE(coloured(window->View()->grab().toImage()), 0);
      PressKey(window, Qt::Key_M);
      QVERIFY(window->View()->ReadableMarks());
      QVERIFY2(coloured(window->View()->grab().toImage()) > 50, name);
    }
  }

  void placementGeometry() {
    const QRect screen(0, 0, 1920, 1200);
    // The largest strip beside the dialog comes first; what the others keep outside it follows.
    const std::vector<QRect> areas = FreeAreas(screen, QRect(0, 0, 600, 500));
    QCOMPARE(areas, (std::vector<QRect>{QRect(600, 0, 1320, 1200), QRect(0, 500, 600, 700)}));
    QCOMPARE(FreeAreas(screen, QRect(1320, 700, 600, 500)),
             (std::vector<QRect>{QRect(0, 0, 1320, 1200), QRect(1320, 0, 600, 700)}));
    QCOMPARE(FreeAreas(screen, QRect(0, 0, 1920, 1100)), std::vector<QRect>{screen});  // no room: all of it
    QCOMPARE(FreeAreas(screen, QRect(3000, 0, 10, 10)), std::vector<QRect>{screen});

    const std::tuple<QSize, QSize, QSize, QSize> fits[] = {
        {{720, 576}, {2, 40}, {1320, 1200}, {720, 576}},     // fits: its own size
        {{1318, 1160}, {2, 40}, {1320, 1200}, {1318, 1160}},  // just fits
        {{2880, 2304}, {2, 40}, {1320, 1200}, {1254, 1003}},  // scaled by (1320 - 2 - 64) / 2880
        {{4000, 100}, {0, 0}, {1000, 1000}, {936, 23}},
        {{10, 10}, {0, 0}, {5, 5}, {1, 1}}};
    for (const auto& [picture, chrome, area, expected] : fits) QCOMPARE(FittedViewSize(picture, chrome, area), expected);

    // Columns top to bottom, then the next area, then a cascade over the first one.
    const std::vector<QPoint> corners =
        TileFrames({QRect(600, 0, 1320, 1200), QRect(0, 500, 600, 700)},
                   std::vector<QSize>(6, QSize(600, 500)));
    QCOMPARE(corners, (std::vector<QPoint>{{600, 0}, {600, 500}, {1200, 0}, {1200, 500}, {0, 500},
                                           {632, 32}}));
    // A frame larger than every area is kept at the first area's corner.
    QCOMPARE(TileFrames({QRect(100, 0, 500, 500)}, {QSize(800, 800)}), std::vector<QPoint>{QPoint(100, 0)});
  }

  // Where the controls fit, the dialog is their size and nothing scrolls; on a smaller screen the
  // dialog keeps to it and the controls scroll, the last of them within reach.
  void dialogKeepsToASmallScreen() {
    TessalyDlg dialog;
    dialog.show();
    const QSize whole = dialog.size();
    auto* scroll = dialog.findChild<QScrollArea*>();
    QVERIFY(scroll != nullptr);
    const auto bars = [&] {
      return std::make_pair(scroll->horizontalScrollBar()->isVisible(), scroll->verticalScrollBar()->isVisible());
    };
    const auto inView = [&](QWidget* control) {
      const QRect where(control->mapTo(scroll->viewport(), QPoint(0, 0)), control->size());
      return scroll->viewport()->rect().contains(where);
    };
    QLineEdit* last = dialog.Field(kDerivativeScale);
    const struct {
      QSize screen;
      std::pair<bool, bool> bars;  // horizontal, vertical
    } cases[] = {
        {whole + QSize(300, 200), {false, false}},
        {whole, {false, false}},
        {whole + QSize(60, -150), {false, true}},
        {whole - QSize(150, 50), {true, true}},
        {whole - QSize(150, 0), {true, true}},  // the horizontal bar takes height the controls need
        {QSize(320, 240), {true, true}},
    };
    for (const auto& c : cases) {
      const QString screen = QStringLiteral("%1 x %2").arg(c.screen.width()).arg(c.screen.height());
      dialog.FitToScreen(c.screen);
      QCoreApplication::processEvents();
      QVERIFY2(c.screen.expandedTo(dialog.size()) == c.screen, qPrintable(screen));
      QVERIFY2(bars() == c.bars, qPrintable(screen));
      if (c.bars == std::make_pair(false, false)) QVERIFY2(dialog.size() == whole, qPrintable(screen));
      scroll->verticalScrollBar()->setValue(0);
      scroll->horizontalScrollBar()->setValue(0);
      if (c.screen.height() < whole.height() - 100) QVERIFY2(!inView(last), qPrintable(screen));
      scroll->ensureWidgetVisible(last);  // as when the focus moves to it
      QVERIFY2(inView(last), qPrintable(screen));
    }
    dialog.FitToScreen(QSize());
    QCOMPARE(dialog.size(), whole);
  }
};

std::unique_ptr<QObject> MakeResultWindowsTest() { return std::make_unique<ResultWindowsTest>(); }

}  // namespace tessaly::ui::test

#include "ResultWindowsTest.moc"
