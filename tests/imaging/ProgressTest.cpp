// Progress of long work: nothing for a short step, then a line every interval and one at the end.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/Progress.h"

namespace tessaly {
namespace {

struct Printed {
  double now = 0;
  std::vector<std::string> lines;
  DelayedProgressPrinter printer{[this](const std::string& line) { lines.push_back(line); }, [this] { return now; }};
};

TEST(Progress, ShortStepsPrintNothingLongOnesEveryIntervalAndAtTheEnd) {
  Printed p;
  // A step done within the delay.
  for (double t : {0.0, 1.0, 2.9}) {
    p.now = t;
    p.printer.Report("quick", t / 2.9);
  }
  EXPECT_TRUE(p.lines.empty());
  // A long one: silent for 3 s, then at most every 2 s, and a last line at 100 %.
  const struct {
    double now, fraction;
  } reports[] = {{10, 0}, {11, 0.1}, {12.9, 0.2}, {13, 0.3}, {14, 0.4}, {15, 0.5}, {17.5, 0.9}, {18, 1}};
  for (const auto& r : reports) {
    p.now = r.now;
    p.printer.Report("matching by correlation", r.fraction);
  }
  EXPECT_EQ(p.lines, (std::vector<std::string>{"matching by correlation: 30 % (3 s)", "matching by correlation: 50 % (5 s)",
                                               "matching by correlation: 90 % (8 s)", "matching by correlation: 100 % (8 s)"}));
}

TEST(Progress, CountersReachTheInstalledSinkFromEveryThreadOfWork) {
  Printed p;
  p.now = 100;
  SetProgressSink(&p.printer);
  {
    ProgressCounter counter("filtering", 4);
    p.now = 104;
    counter.Add(2);
    counter.Add(2);
  }
  SetProgressSink(nullptr);
  ProgressCounter("unseen", 1).Add(1);
  EXPECT_EQ(p.lines, (std::vector<std::string>{"filtering: 50 % (4 s)", "filtering: 100 % (4 s)"}));
}

}  // namespace
}  // namespace tessaly
