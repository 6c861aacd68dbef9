// The bound on image size in the dialog: an image above it is measured from its file's header and
// read only when the user says so, since decoding it may exhaust the machine.

#include "imaging/ImageFileHeader.h"
#include "ui/TessalyDlg.h"
#include "ui/WarningTexts.h"
#include "workspace/MemoryEstimate.h"

namespace tessaly::ui {

bool TessalyDlg::ConfirmImageSize(int index, const std::string& path) {
  // A file without a readable header is left to the loader, which says what is wrong with it.
  const std::optional<ImageFileHeader> header = ReadImageFileHeader(path);
  if (!header || static_cast<double>(header->Pixels()) / 1e6 <= kDefaultMaxMegapixels) return true;
  // The images the dialog would hold with this one, and every step it may run on them.
  std::array<long long, 3> pixels{0, 0, 0};
  for (int k = 0; k < 3; ++k) {
    const GrayImage* image = m_workspace.GetImage(k);
    pixels[static_cast<size_t>(k)] =
        k == index ? header->Pixels() : image ? static_cast<long long>(image->Width()) * image->Height() : 0;
  }
  PlannedWork work;
  work.corners = work.epipolarGradient = work.pictures = true;
  return m_services.messages->AskYesNo(
      windowTitle().toStdString(),
      OversizeImageQuestion(index + 1, path, header->width, header->height, EstimateWorkBytes(pixels, work)));
}

}  // namespace tessaly::ui
