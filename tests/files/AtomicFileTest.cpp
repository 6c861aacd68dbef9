// Writing respects what the name stands for: links stay links, pipes and devices get a stream, a
// replaced file keeps its permissions, and any legal name can be written.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "files/AtomicFile.h"
#include "support/TestData.h"

namespace tessaly {
namespace {

using test::ReadText;
using test::TempDir;
using test::WriteText;

size_t EntryCount(const std::string& folder) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

struct Target {
  const char* name;
  // Makes the target in dir and returns the path to write to.
  std::function<std::string(const TempDir& dir)> make;
  // Checks what the write left behind.
  std::function<void(const TempDir& dir, const std::string& path)> check;
};

const std::string kContent = "1 2 3\n4 5 6\n7 8 9\n";

const Target kTargets[] = {
    {"symbolic link",
     [](const TempDir& dir) {
       std::filesystem::create_directory(dir.File("real"));
       WriteText(dir.File("real/F.FM"), "old\n");
       std::filesystem::create_symlink("real/F.FM", dir.File("link.FM"));
       return dir.File("link.FM");
     },
     [](const TempDir& dir, const std::string& path) {
       EXPECT_TRUE(std::filesystem::is_symlink(path));
       EXPECT_EQ(ReadText(dir.File("real/F.FM")), kContent);
       EXPECT_EQ(EntryCount(dir.File("real")), 1u);  // the temporary file went to the target's folder
     }},
    {"dangling symbolic link",
     [](const TempDir& dir) {
       std::filesystem::create_symlink("made.FM", dir.File("link.FM"));
       return dir.File("link.FM");
     },
     [](const TempDir& dir, const std::string& path) {
       EXPECT_TRUE(std::filesystem::is_symlink(path));
       EXPECT_EQ(ReadText(dir.File("made.FM")), kContent);
     }},
    {"hard link",
     [](const TempDir& dir) {
       WriteText(dir.File("a.FM"), "an older and longer content, cut to the new one's length\n");
       std::filesystem::create_hard_link(dir.File("a.FM"), dir.File("b.FM"));
       return dir.File("a.FM");
     },
     [](const TempDir& dir, const std::string&) {
       EXPECT_EQ(ReadText(dir.File("b.FM")), kContent);
       EXPECT_EQ(std::filesystem::hard_link_count(dir.File("a.FM")), 2u);
     }},
    {"mode 0600",
     [](const TempDir& dir) {
       WriteText(dir.File("secret.FM"), "an older and longer content\n");
       ::chmod(dir.File("secret.FM").c_str(), 0600);
       return dir.File("secret.FM");
     },
     [](const TempDir&, const std::string& path) {
       struct stat info {};
       ASSERT_EQ(::stat(path.c_str(), &info), 0);
       EXPECT_EQ(info.st_mode & 07777, 0600u);
       EXPECT_EQ(info.st_uid, ::getuid());
       EXPECT_EQ(ReadText(path), kContent);
     }},
    {"250-character name",
     [](const TempDir& dir) { return dir.File(std::string(246, 'n') + ".FM"); },
     [](const TempDir& dir, const std::string& path) {
       EXPECT_EQ(ReadText(path), kContent);
       EXPECT_EQ(EntryCount(dir.Path()), 1u);
     }},
};

TEST(AtomicFile, RespectsWhatTheNameStandsFor) {
  for (const Target& target : kTargets) {
    SCOPED_TRACE(target.name);
    TempDir dir;
    const std::string path = target.make(dir);
    std::string error;
    // The content in pieces, as a large file is written.
    const std::string_view pieces[] = {"1 2 3\n", "4 5 6\n7 8", " 9\n"};
    size_t given = 0;
    ASSERT_TRUE(WriteFileAtomically(path, [&] { return given < 3 ? pieces[given++] : std::string_view(); }, &error))
        << error;
    target.check(dir, path);
    // A second write over what the first left.
    ASSERT_TRUE(WriteFileAtomically(path, kContent, &error)) << error;
    target.check(dir, path);
  }
}

TEST(AtomicFile, WritesAPipeWithAReaderAsAStream) {
  TempDir dir;
  const std::string fifo = dir.File("out.FM");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(fifo, kContent, &error)) << error;
  char buffer[256];
  const ssize_t n = ::read(reader, buffer, sizeof buffer);
  ::close(reader);
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), kContent);
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  EXPECT_TRUE(WriteFileAtomically("/dev/null", kContent, &error)) << error;
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

TEST(AtomicFile, RefusesWhatItCannotWriteWithAClearMessage) {
  TempDir dir;
  const std::string fifo = dir.File("nobody.FM");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string path;
    const char* message;
  } cases[] = {
      {fifo, "no program is reading from this pipe"},  // instead of waiting for ever
      {dir.Path(), "is a folder; give the name of a file"},
      {".", "is a folder; give the name of a file"},
      {dir.File("missing/F.FM"), "cannot create a temporary file in"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(c.path, kContent, &error)) << c.path;
    EXPECT_EQ(error.rfind(c.path + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

// A library that writes its file by name (a database) gets the same guarantees: the link is followed,
// a failed fill leaves the old file and no temporary, and what killed writes left is cleared, but only
// names of our own making.
TEST(AtomicFile, FileFilledByNameIsWrittenAsideAndTemporariesOfKilledWritesAreCleared) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("real"));
  WriteText(dir.File("real/database.db"), "old");
  std::filesystem::create_symlink("real/database.db", dir.File("database.db"));
  std::string error;
  EXPECT_FALSE(WriteFileAtomicallyByName(
      dir.File("database.db"),
      [](const std::string& path, std::string* reason) {
        WriteText(path, "half");
        WriteText(path + "-journal", "half");
        *reason = "disk full";
        return false;
      },
      &error));
  EXPECT_NE(error.find("disk full"), std::string::npos) << error;
  EXPECT_EQ(ReadText(dir.File("real/database.db")), "old");
  EXPECT_EQ(EntryCount(dir.File("real")), 1u);

  ASSERT_TRUE(WriteFileAtomicallyByName(
      dir.File("database.db"),
      [](const std::string& path, std::string*) {
        WriteText(path, "new");
        return true;
      },
      &error))
      << error;
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("database.db")));
  EXPECT_EQ(ReadText(dir.File("real/database.db")), "new");

  for (const char* name : {"database.db.tmp-a1B2c3", "database.db.tmp-a1B2c3-journal", "database.db.tmp-1234567",
                           "database.db.tmp-a1B2c", "other.db.tmp-a1B2c3"}) {
    WriteText(dir.File(std::string("real/") + name), "left");
  }
  RemoveStaleTemporaries(dir.File("database.db"));
  EXPECT_FALSE(test::FileExists(dir.File("real/database.db.tmp-a1B2c3")));
  EXPECT_FALSE(test::FileExists(dir.File("real/database.db.tmp-a1B2c3-journal")));
  EXPECT_EQ(EntryCount(dir.File("real")), 4u);  // the database and the three names not of our making
}

}  // namespace
}  // namespace tessaly
