#pragma once
// The image libraries print their own lines on stderr ("Premature end of JPEG file", libpng and libtiff
// warnings). The loader reports every problem in one line of its own, naming the file, so their output
// is silenced while they decode: stderr points to /dev/null for as long as any decoder runs.

#include <string>

namespace tessaly {

class QuietLibraryOutput {
 public:
  QuietLibraryOutput();
  ~QuietLibraryOutput();
  QuietLibraryOutput(const QuietLibraryOutput&) = delete;
  QuietLibraryOutput& operator=(const QuietLibraryOutput&) = delete;

 private:
  bool m_active = false;
};

// Writes text to the program's stderr even while the libraries' output is silenced (another thread may be
// decoding), whole, without interleaving with another call.
void WriteToStderr(const std::string& text);

// On by default; off lets the libraries' lines through (a fuzzing run wants every report on stderr).
void SetLibraryOutputQuiet(bool quiet);

}  // namespace tessaly
