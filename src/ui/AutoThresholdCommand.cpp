// "Auto" beside the Harris thresholds: the thresholds at which "Detect" keeps a number of corners per
// megapixel of the loaded images 1 and 2, written into the two fields.

#include <cmath>
#include <cstdio>

#include <QLineEdit>

#include "detection/CornerCount.h"
#include "ui/BusyCursor.h"
#include "ui/ControlIds.h"
#include "ui/FieldText.h"
#include "ui/TessalyDlg.h"

namespace tessaly::ui {

namespace {

// The number with the fewest significant digits (at most the 6 a field shows) in [low, high): the
// field then reads back exactly the value that selects the counted corners. Where no 6-digit number
// lies in between, the smallest one above low, which keeps a few corners fewer.
float ShortThreshold(float low, float high) {
  if (low <= 0 && high > 0) return 0.0f;
  float candidate = low;
  for (int digits = 1; digits <= 6; ++digits) {
    const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(double(low)))) - digits + 1);
    char text[40];
    std::snprintf(text, sizeof text, "%.*e", digits - 1, std::ceil(double(low) / unit) * unit);
    const std::optional<float> value = ParseFloatField(text);
    if (!value || *value < low) continue;
    candidate = *value;
    if (*value < high) return *value;
  }
  return candidate;
}

}  // namespace

void TessalyDlg::OnAutoHarrisThresholds() {
  if (!RequireImages({0, 1})) return;
  if (!ReadParameters()) return;
  const std::optional<float> perMegapixel = ParseFloatField(Field(kCornersPerMegapixel)->text().toStdString());
  if (!perMegapixel || *perMegapixel < 0) {
    ShowMessage(MessageIcon::Warning, "Please enter a number of corners per megapixel, 0 or more.");
    return;
  }
  std::optional<std::array<CornerCountChoice, 2>> choices;
  {
    BusyCursor busy;
    const GrayImage& image1 = *m_workspace.GetImage(0);
    const GrayImage& image2 = *m_workspace.GetImage(1);
    choices = m_workspace.ChooseHarrisThresholds(CornerCountForImage(*perMegapixel, image1.Width(), image1.Height()),
                                                 CornerCountForImage(*perMegapixel, image2.Width(), image2.Height()),
                                                 m_parameters.windowRadius);
  }
  if (!choices) return;
  m_parameters.harrisThreshold1 = ShortThreshold((*choices)[0].threshold, (*choices)[0].weakestKept);
  m_parameters.harrisThreshold2 = ShortThreshold((*choices)[1].threshold, (*choices)[1].weakestKept);
  WriteFields();
}

}  // namespace tessaly::ui
