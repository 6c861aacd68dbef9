/*
 * Gathers warning texts while a triplet runs, for printing or reading at the end. Each check asks
 * a helper whether something is wrong and keeps the text if there is one, so the texts stand in
 * the order of the checks.
 */
#include "pipeline/TripletWarnings.h"

#include <ostream>

namespace tessaly {

void TripletWarnings::CheckGeometry(const Geometry& geometry, std::optional<bool> pvtTensor, const GrayImage& image1,
                                    const GrayImage& image2) {
  // Tests whether a value is there, not whether it is true: a tensor file read in storage order
  // (false) takes this branch too.
  if (pvtTensor) {
    Add(GeometryWarning(geometry.F, geometry.T, *pvtTensor, image1.Width(), image1.Height(), image2.Width(),
                        image2.Height()));
    return;
  }
  const GeometryAgreement agreement = CheckGeometryAgreement(geometry.F, geometry.T, image1.Width(), image1.Height(),
                                                             image2.Width(), image2.Height());
  if (agreement.Agrees()) return;
  m_texts.push_back(GeometryDisagreementText(agreement) +
                    (agreement.OtherOrderAgrees()
                         ? "; T with its tensor file read in the other order agrees with F: read it with the "
                           "other pvt of read_tm"
                         : "; check that F and T come from the same cameras"));
}

void TripletWarnings::CheckPoints(int points1, int points2, PointSource source) {
  Add(FewPointsWarning(1, points1, source));
  Add(FewPointsWarning(2, points2, source));
}

void TripletWarnings::CheckMatches(int points1, int points2, int matchesBeforeFilter,
                                   std::optional<int> matchesAfterFilter, PointSource source) {
  // With the filter off, -1 stands in for the missing count. The next check takes the final count:
  // 40 matches filtered to 12 give 12, unfiltered 40.
  Add(NoMatchWarning(points1, points2, matchesBeforeFilter, matchesAfterFilter ? *matchesAfterFilter : -1, source));
  Add(FewMatchesWarning(points1, points2, matchesAfterFilter.value_or(matchesBeforeFilter)));
}

void TripletWarnings::Print(std::ostream& out) const {
  for (const std::string& text : m_texts) out << "warning: " << text << "\n";
}

void TripletWarnings::Add(const std::optional<std::string>& text) {
  if (text) m_texts.push_back(*text);
}

}  // namespace tessaly
