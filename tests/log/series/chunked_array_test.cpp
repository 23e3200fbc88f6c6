/*
 * Checks that a ChunkedArray behaves as one sequence although its elements lie in separate chunks.
 * Appending, walking, copying, moving and splicing are compared with plain vectors or known
 * values. Recorded addresses show what indexing cannot: that elements stay where they are when the
 * array grows or is spliced onto another.
 */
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
    // Taken right after each append, so that later appends have the chance to move the element. 19
    // elements fill four chunks and leave three in a fifth.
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
  // Index 3 is the last place of the first chunk, so it[4] reads index 7, at the end of the
  // second.
  auto it = array.begin() + 3;
  EXPECT_EQ(*it, 4);
  EXPECT_EQ(it[4], 8);
  EXPECT_EQ(array.end() - it, 6);
  EXPECT_EQ(std::distance(array.begin(), array.end()), 9);
  // Index 8 is the first place of the third chunk, and the step back below returns to the second.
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
  // Assigned over a longer array, so the sixth element has to go.
  copy = array;
  EXPECT_EQ(copy, array);
  EXPECT_NE(&copy[0], &array[0]);  // its own elements, not shared ones
  // The sizes are equal here, so the difference has to come from the elements.
  copy[4] = 1;
  EXPECT_FALSE(copy == array);
  SmallChunks moved = std::move(array);
  EXPECT_EQ(moved.size(), 5u);
  EXPECT_EQ(array.size(), 0u);  // NOLINT(bugprone-use-after-move): left empty
  moved.clear();
  EXPECT_TRUE(moved.empty());
  // A cleared array can be filled again from index 0.
  moved.push_back(3);
  EXPECT_EQ(moved[0], 3);
}

SmallChunks Numbered(int64_t from, int64_t count) {
  SmallChunks array;
  for (int64_t i = 0; i < count; ++i) array.push_back(from + i);
  return array;
}

// Joined arrays of every length around the chunk size, a tail that was itself joined, and
// appends after the join: the elements read back in order, the tail's were taken over (not
// copied), and a copy is a plain array equal to the joined one.
TEST(ChunkedArrayTest, SplicedArraysReadAsOne) {
  // With chunks of four these heads are empty, part of a chunk, exactly full, one over, and two
  // full chunks.
  for (const int64_t head : {0, 1, 3, 4, 5, 8}) {
    for (const int64_t tail_size : {0, 1, 4, 6}) {
      for (const bool joined_tail : {false, true}) {
        SCOPED_TRACE(testing::Message()
                     << head << " + " << tail_size << (joined_tail ? " (joined)" : ""));
        SmallChunks array = Numbered(0, head);
        SmallChunks tail = Numbered(head, tail_size);
        // The three elements continue the tail's numbering, so the final array still counts up
        // from 0.
        if (joined_tail) tail.Splice(Numbered(head + tail_size, 3));
        // Recorded before the splice, which empties the tail.
        std::vector<const int64_t*> tail_addresses;
        for (const int64_t& element : tail) tail_addresses.push_back(&element);
        array.Splice(std::move(tail));
        EXPECT_TRUE(tail.empty());  // NOLINT(bugprone-use-after-move): left empty
        // The number of elements is also the next value: 4 + 6 + 3 gives 13 after 0 to 12.
        const int64_t joined = head + tail_size + (joined_tail ? 3 : 0);
        array.push_back(joined);
        array.push_back(joined + 1);
        ASSERT_EQ(array.size(), static_cast<std::size_t>(joined + 2));
        std::vector<int64_t> expected(static_cast<std::size_t>(joined + 2));
        for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<int64_t>(i);
        EXPECT_EQ(std::vector<int64_t>(array.begin(), array.end()), expected);
        for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(array[i], expected[i]) << i;
        for (std::size_t i = 0; i < tail_addresses.size(); ++i) {
          // The tail's first element must now be found at index head, even where the head's last
          // chunk was not full.
          EXPECT_EQ(&array[static_cast<std::size_t>(head) + i], tail_addresses[i]) << i;
        }
        EXPECT_EQ(array.back(), joined + 1);
        const SmallChunks copy = array;
        EXPECT_EQ(copy, array);
        EXPECT_EQ(copy, SmallChunks(expected.begin(), expected.end()));
      }
    }
  }
}

}  // namespace
}  // namespace ionlog
