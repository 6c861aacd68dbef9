/*
 * Builds a top-level window from an ImageView and a status label, and makes each zoom, pan and
 * mark command a QAction that drives the view. The view answers through PixelChanged and
 * ScaleChanged; both lead to UpdateStatus, which joins the last pixel text with the current scale.
 */
#include "ui/ImageWindow.h"

#include <cmath>

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QVBoxLayout>

namespace tessaly::ui {

ImageWindow::ImageWindow(const QString& name, bool followsPicture)
    : QWidget(nullptr, Qt::Window), m_followsPicture(followsPicture) {
  setWindowTitle(name);
  setObjectName(name);
  setAttribute(Qt::WA_DeleteOnClose);  // a closed window is made again by the next display
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  m_view = new ImageView;
  layout->addWidget(m_view, 1);
  m_status = new QLabel;
  m_status->setObjectName(QStringLiteral("status"));
  m_status->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  m_status->setMargin(1);
  // The status bar never widens the window beyond its picture.
  m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  m_status->setMinimumWidth(0);
  layout->addWidget(m_status);

  connect(m_view, &ImageView::PixelChanged, this, [this](const QString& text) {
    m_pixelText = text;
    UpdateStatus();
  });
  connect(m_view, &ImageView::ScaleChanged, this, &ImageWindow::UpdateStatus);

  connect(AddCommand(tr("Zoom In"), {QKeySequence(Qt::Key_Plus), QKeySequence(Qt::Key_Equal),
                                     QKeySequence(Qt::CTRL + Qt::Key_Plus)}, true),
          &QAction::triggered, m_view, &ImageView::ZoomIn);
  connect(AddCommand(tr("Zoom Out"), {QKeySequence(Qt::Key_Minus), QKeySequence(Qt::CTRL + Qt::Key_Minus)}, true),
          &QAction::triggered, m_view, &ImageView::ZoomOut);
  connect(AddCommand(tr("Zoom x1"), {QKeySequence(Qt::Key_1), QKeySequence(Qt::CTRL + Qt::Key_P)}, true),
          &QAction::triggered, m_view, &ImageView::ZoomActualSize);
  connect(AddCommand(tr("Fit to Window"), {QKeySequence(Qt::Key_0)}, true), &QAction::triggered, m_view,
          &ImageView::Fit);
  // The directions are those of the picture, opposite to the key: Left moves it right and uncovers
  // what lies to its left. A step is an eighth of the view, 100 view pixels when it is 800 wide.
  const std::pair<Qt::Key, QPointF> pans[] = {
      {Qt::Key_Left, {1, 0}}, {Qt::Key_Right, {-1, 0}}, {Qt::Key_Up, {0, 1}}, {Qt::Key_Down, {0, -1}}};
  for (const auto& [key, direction] : pans) {
    QAction* pan = AddCommand(QString(), {QKeySequence(key), QKeySequence(Qt::CTRL + key)}, false);
    // The direction is copied into the lambda, which runs long after the loop has ended.
    connect(pan, &QAction::triggered, m_view, [this, d = direction] {
      m_view->Pan(QPointF(d.x() * m_view->width(), d.y() * m_view->height()) / 8);
    });
  }
  m_readableMarks = AddCommand(tr("Readable Marks"), {QKeySequence(Qt::Key_M)}, true);
  m_readableMarks->setCheckable(true);
  m_readableMarks->setEnabled(false);
  connect(m_readableMarks, &QAction::toggled, m_view, &ImageView::SetReadableMarks);
  UpdateStatus();
}

// The action is added to the window itself, so its keys work while the context menu is closed and
// whichever child has the focus. Pan commands stay out of the menu and need no text.
QAction* ImageWindow::AddCommand(const QString& text, std::initializer_list<QKeySequence> keys, bool inMenu) {
  auto* action = new QAction(text, this);
  action->setShortcuts(QList<QKeySequence>(keys));
  action->setShortcutContext(Qt::WindowShortcut);
  addAction(action);
  if (inMenu) m_menu << action;
  return action;
}

void ImageWindow::contextMenuEvent(QContextMenuEvent* event) {
  m_readableMarks->setEnabled(m_view->HasMarks());
  QMenu::exec(m_menu, event->globalPos(), nullptr, this);
}

// Uses the size hint because the label has no laid-out height before the window is first shown.
QSize ImageWindow::ChromeSize() const { return QSize(0, m_status->sizeHint().height()); }

void ImageWindow::SetPicture(const GrayImage& picture, const GrayImage* plain, ScreenMarks marks) {
  m_view->SetPicture(picture, plain, std::move(marks));
  m_readableMarks->setEnabled(m_view->HasMarks());
}

void ImageWindow::SetViewSize(const QSize& viewSize) {
  const QSize size = viewSize + ChromeSize();
  if (m_followsPicture) {
    // A fixed size is what keeps the user from resizing the window; a later call simply sets
    // another one.
    setFixedSize(size);
  } else {
    resize(size);
  }
  // The layout of a window not yet shown has not run, so the view gets its size directly.
  m_view->resize(viewSize);
}

// At scale 0.5 this gives "50%", preceded by the pixel text while the cursor is on the picture.
// The percentage is rounded, so 1/64 reads "2%".
void ImageWindow::UpdateStatus() {
  const QString zoom = QStringLiteral("%1%").arg(std::lround(m_view->Scale() * 100));
  m_status->setText(m_pixelText.isEmpty() ? zoom : m_pixelText + QStringLiteral("   ") + zoom);
}

}  // namespace tessaly::ui
