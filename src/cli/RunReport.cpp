/*
 * Turns one filled RunReport into two texts: the JSON of report.json and the summary for the
 * reader. Both take their total from the same sum over the stage times, so no total is stored that
 * could disagree with the stages. The JSON is built in an ordered object, so its fields come out
 * in the order they are set here.
 */
#include "cli/RunReport.h"

#include <cstdio>
#include <sstream>

#include "evaluation/JsonNumbers.h"

namespace tessaly::cli {

namespace {

std::string Milliseconds(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f ms", value);
  return text;
}

// Adds the unrounded times, so the printed total can differ from the sum of the printed stages:
// two stages of 0.4 ms each show as 0 ms, their total of 0.8 as 1 ms.
double Total(const RunReport& report) {
  double total = 0;
  for (const auto& stage : report.stageMilliseconds) total += stage.second;
  return total;
}

}  // namespace

nlohmann::ordered_json RunReportJson(const RunReport& r) {
  nlohmann::ordered_json json;
  // Set before the loop so that a run without inputs still writes an empty object.
  json["inputs"] = nlohmann::ordered_json::object();
  for (const auto& [name, path] : r.inputs) json["inputs"][name] = path;
  json["detector"] = r.detector;
  json["matcher"] = r.matcher;
  json["filter"] = r.filter;
  json["parameters"] = nlohmann::ordered_json::object();
  for (const auto& [name, value] : r.parameters) json["parameters"][name] = JsonNumber(value, 9);
  // With the filter off, matches_after_filter is written as null, which keeps it apart from a
  // filter that left 0 matches.
  json["counts"] = {{"points1", r.points1},
                    {"points2", r.points2},
                    {"matches_before_filter", r.matchesBeforeFilter},
                    {"matches_after_filter", r.matchesAfterFilter ? nlohmann::ordered_json(*r.matchesAfterFilter)
                                                                  : nlohmann::ordered_json(nullptr)}};
  json["times_ms"] = nlohmann::ordered_json::object();
  for (const auto& [stage, milliseconds] : r.stageMilliseconds) json["times_ms"][stage] = JsonNumber(milliseconds, 6);
  json["times_ms"]["total"] = JsonNumber(Total(r), 6);
  // Assigned by key: a section named like a field above replaces that field's value instead of
  // adding a second one.
  for (const auto& [key, value] : r.sections.items()) json[key] = value;
  return json;
}

std::string FormatRunReportJson(const RunReport& report) { return JsonText(RunReportJson(report)); }

std::string FormatRunSummary(const RunReport& r) {
  std::ostringstream out;
  out << "Points: image 1 " << r.points1 << ", image 2 " << r.points2 << " ("
      << (r.detector == "files" ? "read from files" : r.detector + " detector") << ")\n";
  out << "Matches: " << r.matchesBeforeFilter << " (" << r.matcher << " matcher), ";
  // Tests that a count is present, not its value: 0 matches left still prints as filtered.
  if (r.matchesAfterFilter) {
    out << *r.matchesAfterFilter << " after the disparity-gradient filter\n";
  } else {
    out << "filter off\n";
  }
  if (r.subpixel) {
    out << "Sub-pixel: " << r.subpixel->refined << " matches refined, " << r.subpixel->failed
        << " kept their integer position\n";
    if (!r.subpixel->scaleChoice.empty()) out << r.subpixel->scaleChoice << "\n";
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
