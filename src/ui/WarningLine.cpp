// The warning line below the status line: too few feature points, F and T that disagree, and 0
// matches, judged by the command line's rules. It never asks anything, so no command of the dialog
// waits for it, and the status line keeps its own texts.

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>

#include "ui/TessalyDlg.h"
#include "ui/WarningTexts.h"

namespace tessaly::ui {

QWidget* TessalyDlg::MakeWarningLine() {
  auto* line = new QWidget;
  auto* layout = new QHBoxLayout(line);
  layout->setContentsMargins(0, 0, 0, 0);
  m_warningIcon = new QLabel;
  const int size = style()->pixelMetric(QStyle::PM_SmallIconSize);
  m_warningIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(size, size));
  m_warningIcon->setAlignment(Qt::AlignTop);
  m_warningIcon->setVisible(false);
  layout->addWidget(m_warningIcon, 0, Qt::AlignTop);
  m_warningLabel = new QLabel;
  m_warningLabel->setObjectName(QStringLiteral("warnings"));
  m_warningLabel->setWordWrap(true);
  m_warningLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_warningLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Room for two lines whether or not a warning stands there, so the dialog keeps its size and the
  // result windows placed beside it stay clear of it.
  m_warningLabel->setMinimumHeight(2 * fontMetrics().lineSpacing() + 2);
  layout->addWidget(m_warningLabel, 1);
  return line;
}

void TessalyDlg::SetWarning(Warning kind, const std::optional<std::string>& text) {
  m_warnings[static_cast<size_t>(kind)] = text.value_or(std::string());
  std::string shown;
  for (const std::string& warning : m_warnings) {
    if (!warning.empty()) shown += (shown.empty() ? "" : "\n") + warning;
  }
  m_warningLabel->setText(QString::fromStdString(shown));
  m_warningIcon->setVisible(!shown.empty());
}

void TessalyDlg::CheckFeaturePointCounts(PointSource source) {
  m_pointSource = source;
  std::array<std::optional<int>, 2> counts;
  for (int k = 0; k < 2; ++k) {
    if (m_workspace.GetImage(k)) counts[static_cast<size_t>(k)] = m_workspace.GetFeatureList(k)->Count();
  }
  SetWarning(Warning::FewPoints, FewPointsText(counts, source));
  // Why the last matching found nothing no longer holds for the new points.
  SetWarning(Warning::NoMatches, std::nullopt);
}

void TessalyDlg::CheckGeometry() {
  const GrayImage* image1 = m_workspace.GetImage(0);
  const GrayImage* image2 = m_workspace.GetImage(1);
  if (!m_workspace.GeometryKnown() || !image1 || !image2) {
    SetWarning(Warning::Geometry, std::nullopt);
    return;
  }
  const Matches& matches = *m_workspace.GetMatches(3);
  const GeometryAgreement agreement =
      CheckGeometryAgreement(matches.CopyFundamentalMatrix(), matches.TrifocalTensor(), image1->Width(),
                             image1->Height(), image2->Width(), image2->Height());
  SetWarning(Warning::Geometry, GeometryText(agreement, m_tensorFileOrder));
}

void TessalyDlg::CheckMatchCount(int matchesBeforeFilter, int matchesAfterFilter) {
  const int points1 = m_workspace.GetFeatureList(0)->Count(), points2 = m_workspace.GetFeatureList(1)->Count();
  const MatchLoss loss = StepThatLostMatches(points1, points2, matchesBeforeFilter, matchesAfterFilter);
  SetWarning(Warning::NoMatches, NoMatchText(loss, points1, points2, matchesBeforeFilter, m_pointSource));
}

}  // namespace tessaly::ui
