// The readers take their input as a stream with a bound: a pipe that never ends is stopped promptly
// with a clear message, and a geometry file with numbers to spare is read with a warning.

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "files/FeaturePointFile.h"
#include "files/GeometryFiles.h"
#include "support/TestData.h"

namespace tessaly {
namespace {

using test::TempDir;
using test::WriteText;

// A named pipe fed with the same text over and over until its reader closes it.
class EndlessPipe {
 public:
  // The pipe is made before the thread starts, so it exists once the constructor returns. The
  // thread starts in the body because m_written is declared after m_writer and must be initialized
  // before the lambda uses it.
  EndlessPipe(const std::string& path, std::string unit) : m_path(path) {
    // Without this, writing after the reader has closed would kill the test process. Ignored, the
    // signal leaves write returning -1, which ends the writer's loop. The setting holds for the
    // whole process.
    std::signal(SIGPIPE, SIG_IGN);
    if (::mkfifo(path.c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo " << path;
    m_writer = std::thread([this, unit = std::move(unit)] {
      // Blocks until a reader opens the pipe, which is why it runs on the thread and not in the
      // constructor.
      const int fd = ::open(m_path.c_str(), O_WRONLY);
      if (fd < 0) return;
      std::string block;
      while (block.size() < 65536) block += unit;
      while (::write(fd, block.data(), block.size()) > 0) m_written += block.size();
      ::close(fd);
    });
  }
  ~EndlessPipe() {
    // Unblocks a writer still waiting for a reader.
    const int fd = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK);
    // O_NONBLOCK lets the open return even when there is no writer. Once this end is closed, a
    // writer that it released finds no reader, its write fails, and the join below can return.
    if (fd >= 0) ::close(fd);
    m_writer.join();
  }
  size_t Written() const { return m_written; }

 private:
  std::string m_path;
  std::thread m_writer;
  // Atomic because the writer thread adds to it while Written may be called from the test's
  // thread.
  std::atomic<size_t> m_written{0};
};

// Each unit meets a different limit: enough numbers end the read early, blank lines run into the
// bound on bytes, and an unbroken token runs into the bound on its length.
TEST(StreamingReaders, GeometryFromAnEndlessPipeEndsWithAClearResult) {
  const struct {
    const char* name;
    const char* unit;
    const char* error;  // empty: read, with the warning about more numbers
  } cases[] = {
      {"numbers", "1 ", ""},
      {"blank lines", "\n", "holds 0 numbers in its first 1.0 MB, 9 needed"},
      {"one endless token", "0", "number 1 \"000000000000000000000000...\" is not a number (more than 4096 characters)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.File("F.FM");
    // Declared after dir, so it is destroyed first and its writer has ended before the folder
    // object goes.
    EndlessPipe pipe(path, c.unit);
    const FileResult<FundamentalMatrix> F = ReadFundamentalMatrixFile(path);
    if (*c.error == '\0') {
      ASSERT_TRUE(F.Ok()) << F.error;
      EXPECT_EQ(F.value[8], 1.0f);
      EXPECT_EQ(F.warning, path + ": holds more than 9 numbers; the first 9 were read");
    } else {
      EXPECT_EQ(F.error, path + ": " + (std::string(c.name) == "blank lines" ? "" : "line 1: ") + c.error);
    }
  }
}

TEST(StreamingReaders, PointsFromAnEndlessPipeStopAtTheImagesBound) {
  TempDir dir;
  const std::string path = dir.File("p.corners");
  EndlessPipe pipe(path, "10 20\n");
  const FileResult<FeaturePointFileContents> read = ReadFeaturePointFile(path, 100, 100, 4);
  ASSERT_TRUE(read.Ok()) << read.error;
  // Every pair is the same point, so one is kept and the rest count as duplicates. The bound
  // applies to pairs read, not to points kept, or this input would never reach it.
  EXPECT_EQ(read.value.points.Points(), (std::vector<FeaturePoint>{{10, 20}}));
  EXPECT_EQ(read.value.pairsRead, kFeaturePointPairsAlways);
  EXPECT_EQ(read.value.duplicatesDropped, kFeaturePointPairsAlways - 1);
  // The image has only 100 x 100 = 10000 pixels, yet reading goes on to 1048576 pairs: a small
  // image does not lower the bound below that.
  EXPECT_NE(read.value.stoppedEarly.find("holds more than 1048576 points, more than a 100 x 100 image has pixels"),
            std::string::npos)
      << read.value.stoppedEarly;
}

TEST(StreamingReaders, GeometryFilesWarnAboutNumbersTheyDoNotUse) {
  TempDir dir;
  WriteText(dir.File("nine.FM"), "1 2 3\n4 5 6\n7 8 9\n\n");
  WriteText(dir.File("ten.FM"), "1 2 3\n4 5 6\n7 8 9\n10\n");
  WriteText(dir.File("thirteen.P"), "1 2 3 4\n5 6 7 8\n9 10 11 12\n13\n");
  // Trailing blank lines are not surplus; only a further number brings the warning.
  EXPECT_EQ(ReadFundamentalMatrixFile(dir.File("nine.FM")).warning, "");
  const FileResult<FundamentalMatrix> ten = ReadFundamentalMatrixFile(dir.File("ten.FM"));
  ASSERT_TRUE(ten.Ok());
  EXPECT_EQ(ten.value[8], 9.0f);
  EXPECT_EQ(ten.warning, dir.File("ten.FM") + ": holds more than 9 numbers; the first 9 were read");
  EXPECT_EQ(ReadProjectionMatrixFile(dir.File("thirteen.P")).warning,
            dir.File("thirteen.P") + ": holds more than 12 numbers; the first 12 were read");
  // Too few numbers is an error that gives the count found, where too many is only a warning.
  EXPECT_EQ(ReadTrifocalTensorFile(dir.File("ten.FM"), true).error,
            dir.File("ten.FM") + ": holds 10 numbers, 27 needed");
}

}  // namespace
}  // namespace tessaly
