#include <gtest/gtest.h>

#include <utility>

#include "files/FolderLock.h"
#include "support/TestData.h"

namespace tessaly {
namespace {

// flock locks belong to an open file, so a second lock taken in this same process is refused as a
// second job's would be.
TEST(FolderLock, HeldByOneOwnerAtATimeAndFreedWithIt) {
  test::TempDir dir;
  {
    FolderLock first(dir.Path());
    ASSERT_TRUE(first.Locked()) << first.Error();
    const FolderLock moved(std::move(first));
    const FolderLock second(dir.Path());
    EXPECT_FALSE(second.Locked());
    EXPECT_EQ(second.Error(), dir.Path() + ": another job is writing into this folder; wait for it or give another --out");
  }
  EXPECT_TRUE(FolderLock(dir.Path()).Locked());
  const FolderLock missing(dir.File("missing"));
  EXPECT_FALSE(missing.Locked());
  EXPECT_NE(missing.Error().find("cannot lock the folder"), std::string::npos) << missing.Error();
}

}  // namespace
}  // namespace tessaly
