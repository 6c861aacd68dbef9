#include <gtest/gtest.h>

#include <string>

#include "imaging/ParallelChunks.h"

namespace tessaly {
namespace {

// TESSALY_THREADS is checked here, before any library is given a number of threads: a value it cannot
// take as it is gets a plain warning, never one of the libraries' own lines.
TEST(ThreadSetting, TakesOneToSixteenAndSaysWhatItDoesWithAnythingElse) {
  const struct {
    const char* text;
    int threads;
    const char* warning;
  } cases[] = {
      {"1", 1, ""},
      {"16", 16, ""},
      {"007", 7, ""},
      {"17", 16, "TESSALY_THREADS=17 is more than the 16 threads a process may use; using 16"},
      {"99999999999999999999999", 16, "TESSALY_THREADS=99999999999999999999... is more than the 16 threads"},
      {"0", 3, "TESSALY_THREADS=0 asks for no thread; using 3"},
      {"", 3, "TESSALY_THREADS is not a whole number of threads from 1 to 16; using 3"},
      {"-2", 3, "TESSALY_THREADS is not a whole number"},
      {"4 ", 3, "TESSALY_THREADS is not a whole number"},
      {"\x1b[2J", 3, "TESSALY_THREADS is not a whole number"},
  };
  for (const auto& c : cases) {
    const ThreadSetting setting = ReadThreadSetting(c.text, 3);
    EXPECT_EQ(setting.threads, c.threads) << c.text;
    EXPECT_EQ(setting.warning.rfind(c.warning, 0), 0u) << c.text << ": " << setting.warning;
    EXPECT_EQ(setting.warning.empty(), std::string(c.warning).empty()) << c.text;
  }
}

}  // namespace
}  // namespace tessaly
