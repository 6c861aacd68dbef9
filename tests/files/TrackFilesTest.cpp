/*
 * Covers the files that carry point tracks across views: the text and CSV formats are written and
 * read back, while the VGG index files and the sequence list are only read. ExpectSameTracks
 * compares tracks with a tolerance that suits each format's decimals. Bad input must give an error
 * naming the file and the line or corner at fault. The last test feeds a list through a pipe, with
 * a writer thread that has to be stopped and joined before the pipe is closed.
 */
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "files/SequenceListFile.h"
#include "files/TrackFiles.h"
#include "files/VggTrackFiles.h"
#include "support/TestData.h"

namespace tessaly {
namespace {

using test::ReadText;
using test::TempDir;
using test::WriteText;

const std::vector<ObservedTrack> kTracks = {
    {{0, 412, 37}, {1, 418, 40}, {2, 425.25, 44.5}},
    {{1, 0, 0}, {3, 719, 575}, {4, 12.125, 7}},
};

void ExpectSameTracks(const std::vector<ObservedTrack>& a, const std::vector<ObservedTrack>& b, double tolerance) {
  // The size checks are fatal because the loops index both sides. They leave only this helper, and
  // the calling test goes on.
  ASSERT_EQ(a.size(), b.size());
  for (size_t t = 0; t < a.size(); ++t) {
    ASSERT_EQ(a[t].size(), b[t].size()) << "track " << t;
    for (size_t i = 0; i < a[t].size(); ++i) {
      EXPECT_EQ(a[t][i].view, b[t][i].view);
      EXPECT_NEAR(a[t][i].x, b[t][i].x, tolerance);
      EXPECT_NEAR(a[t][i].y, b[t][i].y, tolerance);
    }
  }
}

TEST(TrackFiles, TextWritesTriplesAndReadsThemBack) {
  // Whole coordinates are written bare and others with three decimals: 412, but 425.250.
  EXPECT_EQ(FormatTracksText(kTracks), "0 412 37 1 418 40 2 425.250 44.500\n1 0 0 3 719 575 4 12.125 7\n");
  TempDir dir;
  std::string error;
  ASSERT_TRUE(WriteTracksText(dir.File("tracks.txt"), kTracks, &error)) << error;
  const FileResult<std::vector<ObservedTrack>> read = ReadTracksText(dir.File("tracks.txt"));
  ASSERT_TRUE(read.Ok()) << read.error;
  ExpectSameTracks(read.value, kTracks, 0);
}

TEST(TrackFiles, CsvHasAPairForEveryViewAndReadsBack) {
  // The track does not see view 3, so its pair is filled with -1.00 -1.00. The position in the row
  // is what tells the view, so no pair may be left out.
  EXPECT_EQ(FormatTracksCsv({kTracks[0]}, 4), "412.00 37.00 418.00 40.00 425.25 44.50 -1.00 -1.00\n");
  TempDir dir;
  std::string error;
  // The tracks reach only view 4, so the sixth pair is unseen in every row. The count of 6 read
  // back must come from the width of the table, not from the highest view in use.
  ASSERT_TRUE(WriteTracksCsv(dir.File("tracks.csv"), kTracks, 6, &error)) << error;
  const FileResult<TrackTable> read = ReadTracksCsv(dir.File("tracks.csv"));
  ASSERT_TRUE(read.Ok()) << read.error;
  EXPECT_EQ(read.value.viewCount, 6);
  ExpectSameTracks(read.value.tracks, kTracks, 0.0051);  // two decimals

  // A table of megabytes goes to the file in pieces: the same bytes as formatted whole.
  std::vector<ObservedTrack> many;
  // Each track sees two views, at most view 8, in ascending order as the formats need.
  for (int t = 0; t < 5000; ++t) many.push_back({{t % 7, 0.5 * t, 3.25}, {t % 7 + 2, 1e-3 * t, 1e6 - t}});
  ASSERT_TRUE(WriteTracksCsv(dir.File("many.csv"), many, 60, &error)) << error;
  const std::string whole = FormatTracksCsv(many, 60);
  // Guards the premise of the test. Each row has 58 unseen pairs of 12 bytes, 696 in all, so 5000
  // rows exceed 3.4 million bytes, more than the 3145728 asked for.
  EXPECT_GT(whole.size(), size_t(3) << 20);
  // Compared inside EXPECT_TRUE so that a mismatch does not print both texts, which are megabytes
  // long.
  EXPECT_TRUE(ReadText(dir.File("many.csv")) == whole);
}

TEST(TrackFiles, WritersKeepEveryDigitOfTheLargestCoordinates) {
  // The largest double takes 309 digits in fixed notation, which would overrun a buffer sized for
  // ordinary coordinates.
  const std::vector<ObservedTrack> huge = {{{0, 1e60, 3}, {2, -1.7976931348623157e308, 1e15}}};
  const std::string text = FormatTracksText(huge), table = FormatTracksCsv(huge, 3);
  TempDir dir;
  WriteText(dir.File("tracks.txt"), text);
  WriteText(dir.File("tracks.csv"), table);
  const FileResult<std::vector<ObservedTrack>> read = ReadTracksText(dir.File("tracks.txt"));
  ASSERT_TRUE(read.Ok()) << read.error;
  ExpectSameTracks(read.value, huge, 0);
  const FileResult<TrackTable> readTable = ReadTracksCsv(dir.File("tracks.csv"));
  ASSERT_TRUE(readTable.Ok()) << readTable.error;
  // For the large values this tolerance still demands equality: doubles near 1e15 are already
  // 0.125 apart.
  ExpectSameTracks(readTable.value.tracks, huge, 0.0051);
}

TEST(TrackFiles, ReadersNameTheLineOfABadRecord) {
  struct Case {
    const char* text;
    bool csv;
    const char* message;
  } cases[] = {
      {"0 1 2 1 3 4\n2 5\n", false, "line 2: expected 'view x y' triples"},
      {"1 1 2 0 3 4\n", false, "line 1: views must be whole numbers from 0, in ascending order"},
      {"0.5 1 2\n", false, "line 1: views must be whole numbers"},
      {"0 1 x\n", false, "line 1: \"x\" is not a number"},
      {"1 2 3\n", true, "line 1: expected an 'x y' pair for every view"},
      {"1 2 3 4\n\n1 2\n", true, "line 3: 2 numbers where the first line has 4"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    WriteText(dir.File("t"), c.text);
    const std::string error = c.csv ? ReadTracksCsv(dir.File("t")).error : ReadTracksText(dir.File("t")).error;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " -> " << error;
    EXPECT_NE(error.find(dir.File("t")), std::string::npos) << error;
  }
  EXPECT_FALSE(ReadTracksCsv(dir.File("missing.csv")).Ok());
}

// The VGG layout: indices into each view's corner file, '*' where a view does not see the point; the
// file of a view no track sees need not be there.
TEST(VggTrackFiles, ReadsTheIndicesIntoEachViewsCorners) {
  TempDir dir;
  // Columns are views and rows are tracks. The first row takes corner 0 of view 0, (10.5, 20.25),
  // and corner 1 of view 2, (9, 10). The last column is all '*', so house.003.corners can be
  // absent here.
  WriteText(dir.File("house.nview-corners"), "0   *   1   *\n*   2   0   *\n\n1 1 * *   \n");
  WriteText(dir.File("house.000.corners"), "10.5 20.25\n30 40\n");
  WriteText(dir.File("house.001.corners"), "1 2\n3 4\n5.5 6.5\n");
  WriteText(dir.File("house.002.corners"), "7 8\n9 10\n");
  EXPECT_TRUE(IsVggTrackFile(dir.File("house.nview-corners")));
  EXPECT_FALSE(IsVggTrackFile(dir.File("house.nview-corners.csv")));
  // The suffix alone is no track file; a name has to come before it.
  EXPECT_FALSE(IsVggTrackFile(".nview-corners"));
  const FileResult<TrackTable> read = ReadVggTracks(dir.File("house.nview-corners"));
  ASSERT_TRUE(read.Ok()) << read.error;
  EXPECT_EQ(read.value.viewCount, 4);
  ExpectSameTracks(read.value.tracks, {{{0, 10.5, 20.25}, {2, 9, 10}}, {{1, 5.5, 6.5}, {2, 7, 8}}, {{0, 30, 40}, {1, 3, 4}}},
                   0);

  // This broken file matters only to the case that refers to view 3. The rows with '*' in that
  // column must fail for their own reasons.
  WriteText(dir.File("house.003.corners"), "1 2 3\n");  // a corner of three numbers
  const std::string nview = dir.File("house.nview-corners");
  // Corner indices count from 0, so 3 is one past the end of a file that holds 3. A fault in a
  // corner file is reported with that file's name and also with the view and track file that led
  // to it.
  const struct {
    const char* text;
    std::string message;
  } cases[] = {
      {"0 x 1 *\n", nview + ": line 1: \"x\" is neither a corner index nor '*'"},
      {"0 -1 1 *\n", nview + ": line 1: \"-1\" is neither a corner index nor '*'"},
      {"0 1.5 1 *\n", nview + ": line 1: \"1.5\" is neither a corner index nor '*'"},
      {"0 1 1 *\n\n0 1 1\n", nview + ": line 3: 3 views where the first line has 4"},
      {"0 1 * *\n1 3 * *\n", nview + ": line 2: corner 3 of view 1, but " + dir.File("house.001.corners") + " holds 3"},
      {"0 1 * 0\n", dir.File("house.003.corners") + ": line 1: expected one 'x y' corner (the corners of view 3 of " +
                         nview + ")"},
      {"0 1 * * 0\n", " (the corners of view 4 of " + nview + ")"},  // house.004.corners is not there
  };
  for (const auto& c : cases) {
    WriteText(nview, c.text);
    const std::string error = ReadVggTracks(nview).error;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " -> " << error;
  }
}

TEST(SequenceList, ResolvesPathsFromTheListsFolderAndSkipsComments) {
  TempDir dir;
  // Covers a comment line, a blank line, extra spaces and a comment after the fields. Relative
  // paths start from the list's folder, while the absolute one is kept as it is.
  WriteText(dir.File("seq.txt"), "# views of the turntable\nimages/a.png P/a.P\n\n  /abs/b.png   ../c.P  # second\n");
  const FileResult<std::vector<SequenceView>> list = ReadSequenceList(dir.File("seq.txt"));
  ASSERT_TRUE(list.Ok()) << list.error;
  ASSERT_EQ(list.value.size(), 2u);
  EXPECT_EQ(list.value[0].image, dir.File("images/a.png"));
  EXPECT_EQ(list.value[0].camera, dir.File("P/a.P"));
  EXPECT_EQ(list.value[1].image, "/abs/b.png");
  // The ".." must be resolved in the result, giving the parent folder's path and not one that
  // still contains "..".
  EXPECT_EQ(list.value[1].camera, std::filesystem::path(dir.Path()).parent_path().string() + "/c.P");

  WriteText(dir.File("bad.txt"), "a.png a.P\nb.png\n");
  const std::string error = ReadSequenceList(dir.File("bad.txt")).error;
  EXPECT_NE(error.find("bad.txt: line 2: expected 'IMAGE CAMERA.P', found 1 field"), std::string::npos) << error;
  EXPECT_FALSE(ReadSequenceList(dir.File("none.txt")).Ok());
}

// A list on a pipe (as a shell's <(...) gives it) is read within the bounds of a list however long the
// writer goes on, and the digest is of the bytes read: a pipe cannot be read twice.
TEST(SequenceList, APipeIsReadWithinTheBoundsAndDigestedAsRead) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const std::string path = "/dev/fd/" + std::to_string(pipeEnds[0]);
  ::fcntl(pipeEnds[1], F_SETFL, O_NONBLOCK);
  std::atomic<bool> stop{false};
  // The writing end does not block, so a full pipe makes write fail and the loop comes round to
  // look at stop. A blocking write could wait forever once the reader has finished, and the join
  // would hang.
  std::thread writer([&] {
    const std::string line = "a.png a.P\n";
    while (!stop) {
      if (::write(pipeEnds[1], line.data(), line.size()) < 0) std::this_thread::yield();
    }
  });
  const FileResult<std::vector<SequenceView>> endless = ReadSequenceList(path);
  // The order matters: the writer must have ended before the reading end is closed, since a write
  // to a pipe without a reader raises SIGPIPE.
  stop = true;
  writer.join();
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
  EXPECT_EQ(endless.error, path + ": more than " + std::to_string(kSequenceViewLimit) + " views");
  // Going over the limit leaves no partial list, unlike the match readers, which keep what they
  // had.
  EXPECT_TRUE(endless.value.empty());

  TempDir dir;
  const std::string text = "a.png a.P\nb.png b.P # two\nc.png c.P\n";
  WriteText(dir.File("copy.txt"), text);
  ASSERT_EQ(pipe(pipeEnds), 0);
  // The text is far smaller than a pipe's buffer, so it can be written in full before anyone
  // reads. Closing the writing end afterwards is what gives the reader its end of file.
  ASSERT_EQ(::write(pipeEnds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(pipeEnds[1]);
  FileDigest digest;
  const FileResult<std::vector<SequenceView>> list = ReadSequenceList("/dev/fd/" + std::to_string(pipeEnds[0]), &digest);
  ::close(pipeEnds[0]);
  ASSERT_TRUE(list.Ok()) << list.error;
  EXPECT_EQ(list.value.size(), 3u);
  std::string error;
  // The same text in a regular file gives the reference. Equal digests mean that the raw bytes
  // were hashed, the "# two" comment included, and not just the fields kept.
  const std::optional<FileDigest> copy = DigestFile(dir.File("copy.txt"), &error);
  ASSERT_TRUE(copy) << error;
  EXPECT_EQ(digest.size, copy->size);
  EXPECT_EQ(digest.sha256, copy->sha256);
}

}  // namespace
}  // namespace tessaly
