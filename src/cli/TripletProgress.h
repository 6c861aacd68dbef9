#pragma once
// Progress of a sequence's triplets on stderr: one line per finished triplet, or, when stderr is a
// terminal, one line that is rewritten with the count and the time left.

#include <chrono>
#include <cstdio>

#include "cli/SequenceRun.h"

namespace tessaly::cli {

class TripletProgress {
 public:
  TripletProgress(int total, std::FILE* stream);
  void Finished(const TripletRecord& record);
  // Ends the updating line, if any.
  void Close();

 private:
  int m_total;
  int m_done = 0;
  std::FILE* m_stream;
  bool m_terminal;
  std::chrono::steady_clock::time_point m_start;
};

}  // namespace tessaly::cli
