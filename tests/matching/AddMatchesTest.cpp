#include <gtest/gtest.h>

#include <random>

#include "matching/Matches.h"
#include "matching/reference/AddMatchesReference.h"

namespace tessaly {
namespace {

TEST(AddMatches, AppendsOnlyNewRecordsInListOrder) {
  Matches set;
  set.Append({1, 1, 1, 1, 1, 1});
  set.Append({2, 2, 2, 2, 2, 2});
  set.AddMatches({{3, 3, 3, 3, 3, 3},
                  {2, 2, 2, 2, 2, 2},     // already present
                  {1, 1, 1, 1, 1, 2},     // differs in the last coordinate only
                  {3, 3, 3, 3, 3, 3},     // a repeat inside the list: the first one stays
                  {-1, 0, 0, 0, 0, 0}});
  EXPECT_EQ(set.Records(), (std::vector<Match>{{1, 1, 1, 1, 1, 1},
                                               {2, 2, 2, 2, 2, 2},
                                               {3, 3, 3, 3, 3, 3},
                                               {1, 1, 1, 1, 1, 2},
                                               {-1, 0, 0, 0, 0, 0}}));
  set.AddMatches({});
  EXPECT_EQ(set.Count(), 5);
}

TEST(AddMatches, AgreesWithThePlainMergeOnRandomLists) {
  std::mt19937 random(5);
  // A small coordinate range makes repeats, both against the set and inside the list, frequent.
  std::uniform_int_distribution<int> coordinate(-1, 1), length(0, 300);
  auto randomList = [&](int n) {
    std::vector<Match> list;
    for (int k = 0; k < n; ++k) {
      list.emplace_back(coordinate(random), coordinate(random), coordinate(random), coordinate(random),
                        coordinate(random), coordinate(random));
    }
    return list;
  };
  for (int trial = 0; trial < 50; ++trial) {
    Matches set;
    std::vector<Match> expected;
    for (const Match& m : randomList(length(random) / 2)) {  // the set may hold repeats of its own
      set.Append(m);
      expected.push_back(m);
    }
    for (int round = 0; round < 2; ++round) {
      const std::vector<Match> list = randomList(length(random));
      set.AddMatches(list);
      reference::AddMatches(expected, list);
      ASSERT_EQ(set.Records(), expected) << "trial " << trial;
    }
  }
}

}  // namespace
}  // namespace tessaly
