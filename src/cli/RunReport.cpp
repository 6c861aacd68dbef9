#include "cli/RunReport.h"

#include <cstdio>
#include <sstream>

#include "evaluation/JsonText.h"

namespace tessaly::cli {

namespace {

std::string Milliseconds(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f ms", value);
  return text;
}

double Total(const RunReport& report) {
  double total = 0;
  for (const auto& stage : report.stageMilliseconds) total += stage.second;
  return total;
}

}  // namespace

std::string FormatRunReportJson(const RunReport& r) {
  std::ostringstream out;
  out << "{\n  \"inputs\": {";
  for (size_t i = 0; i < r.inputs.size(); ++i) {
    out << (i ? ",\n" : "\n") << "    " << JsonString(r.inputs[i].first) << ": " << JsonString(r.inputs[i].second);
  }
  out << "\n  },\n"
      << "  \"detector\": " << JsonString(r.detector) << ",\n"
      << "  \"matcher\": " << JsonString(r.matcher) << ",\n"
      << "  \"filter\": " << (r.filter ? "true" : "false") << ",\n"
      << "  \"parameters\": {";
  for (size_t i = 0; i < r.parameters.size(); ++i) {
    out << (i ? ",\n" : "\n") << "    " << JsonString(r.parameters[i].first) << ": "
        << JsonNumber(r.parameters[i].second, 9);
  }
  out << "\n  },\n"
      << "  \"counts\": {\n"
      << "    \"points1\": " << r.points1 << ",\n"
      << "    \"points2\": " << r.points2 << ",\n"
      << "    \"matches_before_filter\": " << r.matchesBeforeFilter << ",\n"
      << "    \"matches_after_filter\": " << (r.matchesAfterFilter ? std::to_string(*r.matchesAfterFilter) : "null")
      << "\n  },\n"
      << "  \"times_ms\": {";
  for (const auto& [stage, milliseconds] : r.stageMilliseconds) {
    out << "\n    " << JsonString(stage) << ": " << JsonNumber(milliseconds, 6) << ",";
  }
  out << "\n    \"total\": " << JsonNumber(Total(r), 6) << "\n  }\n}\n";
  return out.str();
}

std::string FormatRunSummary(const RunReport& r) {
  std::ostringstream out;
  out << "Points: image 1 " << r.points1 << ", image 2 " << r.points2 << " ("
      << (r.detector == "files" ? "read from files" : r.detector + " detector") << ")\n";
  out << "Matches: " << r.matchesBeforeFilter << " (" << r.matcher << " matcher), ";
  if (r.matchesAfterFilter) {
    out << *r.matchesAfterFilter << " after the disparity-gradient filter\n";
  } else {
    out << "filter off\n";
  }
  out << "Time:";
  for (size_t i = 0; i < r.stageMilliseconds.size(); ++i) {
    out << (i ? ", " : " ") << r.stageMilliseconds[i].first << " " << Milliseconds(r.stageMilliseconds[i].second);
  }
  out << " (total " << Milliseconds(Total(r)) << ")\n";
  out << "Written to " << r.outputFolder << ":";
  for (const std::string& file : r.outputFiles) out << " " << file;
  out << "\n";
  return out.str();
}

}  // namespace tessaly::cli
