#pragma once
// Progress of a sequence's triplets on stderr: one line per finished triplet, in triplet order (a
// triplet that ends before an earlier one waits for it), numbered from 0 as in report.json and the
// triplet-NNN folders; or, when stderr is a terminal, one line that is rewritten with the count and the
// time left.

#include <chrono>
#include <cstdio>
#include <map>

#include "cli/SequenceRun.h"

namespace tessaly::cli {

class TripletProgress {
 public:
  TripletProgress(int total, std::FILE* stream);
  void Finished(const TripletRecord& record);
  // Ends the updating line, if any.
  void Close();

 private:
  void Print(const TripletRecord& record);

  int m_total;
  int m_done = 0;
  int m_nextToPrint = 0;
  std::map<int, TripletRecord> m_waiting;  // finished before an earlier triplet
  std::FILE* m_stream;
  bool m_terminal;
  std::chrono::steady_clock::time_point m_start;
};

}  // namespace tessaly::cli
