#include "log/series/chunked_array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <vector>

namespace ionlog {
namespace {

// Chunks of four elements, so that a few appends cross several chunk boundaries.
using SmallChunks = ChunkedArray<int64_t, 2>;

TEST(ChunkedArrayTest, AppendsKeepOrderAndAddressesAcrossChunks) {
  SmallChunks array;
  std::vector<const int64_t*> addresses;
  for (int64_t i = 0; i < 19; ++i) {
    array.push_back(i * 10);
    addresses.push_back(&array.back());
  }
  ASSERT_EQ(array.size(), 19u);
  for (std::size_t i = 0; i < array.size(); ++i) {
    EXPECT_EQ(array[i], static_cast<int64_t>(i) * 10) << i;
    EXPECT_EQ(&array[i], addresses[i]) << "element " << i << " moved";
  }
  EXPECT_EQ(std::vector<int64_t>(array.begin(), array.end()),
            (std::vector<int64_t>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140,
                                  150, 160, 170, 180}));
}

TEST(ChunkedArrayTest, IteratorsWalkFromAnyPlace) {
  const SmallChunks array{1, 2, 3, 4, 5, 6, 7, 8, 9};
  auto it = array.begin() + 3;
  EXPECT_EQ(*it, 4);
  EXPECT_EQ(it[4], 8);
  EXPECT_EQ(array.end() - it, 6);
  EXPECT_EQ(std::distance(array.begin(), array.end()), 9);
  it += 5;
  EXPECT_EQ(*it, 9);
  --it;
  EXPECT_EQ(*it, 8);
  EXPECT_TRUE(array.begin() < it);
  int64_t sum = 0;
  for (const int64_t value : array) sum += value;
  EXPECT_EQ(sum, 45);
}

TEST(ChunkedArrayTest, CopiesCompareAndMovesEmpty) {
  SmallChunks array{5, 6, 7, 8, 9};
  SmallChunks copy = array;
  EXPECT_EQ(copy, array);
  copy.push_back(10);
  EXPECT_FALSE(copy == array);
  copy = array;
  EXPECT_EQ(copy, array);
  EXPECT_NE(&copy[0], &array[0]);  // its own elements, not shared ones
  copy[4] = 1;
  EXPECT_FALSE(copy == array);
  SmallChunks moved = std::move(array);
  EXPECT_EQ(moved.size(), 5u);
  EXPECT_EQ(array.size(), 0u);  // NOLINT(bugprone-use-after-move): left empty
  moved.clear();
  EXPECT_TRUE(moved.empty());
  moved.push_back(3);
  EXPECT_EQ(moved[0], 3);
}

}  // namespace
}  // namespace ionlog
