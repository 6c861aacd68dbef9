/*
 * Holds the incremental SHA-256 to fixed digests, whether a message arrives whole or in pieces,
 * and the file digest to the same values. Messages are built from a formula or a repeated letter,
 * so their digests can stand here as constants. The file cases run in a temporary folder and also
 * check that a refused path yields no digest.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <random>
#include <string>
#include <vector>

#include "files/Sha256.h"
#include "support/TestData.h"

namespace tessaly {
namespace {

// Feeds the whole message in a single Update; splitting it is left to the test with pieces.
std::string Hex(const std::string& bytes) {
  Sha256 hash;
  hash.Update(bytes.data(), bytes.size());
  return hash.FinishHex();
}

// Bytes (7 i + 3) mod 256, for the lengths around the padding's block boundaries.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  // As 7 is odd, the values repeat only after 256 bytes. Neighbouring 64-byte blocks therefore
  // differ, and a skipped or swapped one changes the digest.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + 3) % 256);
  return bytes;
}

// Padding adds a marker byte and eight length bytes. So 55 + 9 = 64 just fills one block, 56
// spills into a second, and 119 + 9 = 128 just fills two.
TEST(Sha256, KnownDigests) {
  const struct {
    std::string bytes;
    const char* digest;
  } cases[] = {
      // FIPS 180-2 examples
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      // one byte short of room for the length, exactly room, and around a whole block
      {Pattern(55), "e7313d333c272e639f790978283f9eb392e843d0f29b7016828bb1daa4aac70b"},
      {Pattern(56), "4324d65f3c103567f5589c710bc08f8523f929a9272e3af36fc968e52abc6c27"},
      {Pattern(63), "81c80242132f230c3bd41b3e63bbcff16107339549214a99614ff26664625055"},
      {Pattern(64), "39e3d7b6b5d075d37d053ad89b24b41bef4f3c29760c84447cab3f3be1882241"},
      {Pattern(65), "aacca6ff74fdbb296d165a45cecfa04e5127bc008770fbbdd48006f2d2fae95e"},
      {Pattern(119), "9ce7368e4daf32341631b492e80359dc9f594b48453cd0dd5bf0b19279cc177e"},
  };
  for (const auto& c : cases) EXPECT_EQ(Hex(c.bytes), c.digest) << c.bytes.size() << " bytes";
}

TEST(Sha256, PiecesOfAnySizeGiveTheDigestOfTheWhole) {
  const std::string whole = Pattern(1000);
  std::mt19937 random(5);
  for (int trial = 0; trial < 20; ++trial) {
    Sha256 hash;
    for (size_t at = 0; at < whole.size();) {
      // Pieces run from 0 to 149 bytes, so some may be empty and others span two block boundaries.
      // The minimum keeps the last piece inside the message.
      const size_t piece = std::min<size_t>(random() % 150, whole.size() - at);
      hash.Update(whole.data() + at, piece);
      at += piece;
    }
    EXPECT_EQ(hash.FinishHex(), "1e9bc38cbf860b9ec31918b065f9b52476c549a782e0e7990bed8ce3868d2371");
  }
}

TEST(Sha256, DigestOfAFileAndOfAMissingOne) {
  test::TempDir dir;
  test::WriteText(dir.File("abc"), "abc");
  std::string error;
  const std::optional<FileDigest> digest = DigestFile(dir.File("abc"), &error);
  ASSERT_TRUE(digest) << error;
  EXPECT_EQ(digest->size, 3u);
  EXPECT_EQ(digest->sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_FALSE(DigestFile(dir.File("none"), &error));
  EXPECT_NE(error.find(dir.File("none")), std::string::npos) << error;
  EXPECT_FALSE(DigestFile(dir.Path(), &error)) << "a folder is not a file";
}

// A digest never waits or runs on: a device never ends, a pipe with no writer would hold the open, and a
// file above the bound of its reader was not read whole.
TEST(Sha256, DigestRefusesDevicesPipesAndFilesAboveTheBound) {
  test::TempDir dir;
  // Nothing opens the writing end, so a digest that opened the pipe in the usual blocking way
  // would hang the test rather than fail it.
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
  test::WriteText(dir.File("abcd"), "abcd");
  const struct {
    std::string path;
    std::uint64_t bound;
    const char* why;
  } cases[] = {{"/dev/zero", UINT64_MAX, "is not a regular file"},
               {dir.File("fifo"), UINT64_MAX, "is not a regular file"},
               {dir.File("abcd"), 3, "is larger than 3 bytes"}};
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(DigestFile(c.path, &error, c.bound));
    EXPECT_EQ(error, c.path + ": " + c.why);
  }
  std::string error;
  // The bound is inclusive: four bytes pass with a bound of 4 and are refused above with a bound
  // of 3.
  EXPECT_TRUE(DigestFile(dir.File("abcd"), &error, 4)) << error;
}

}  // namespace
}  // namespace tessaly
