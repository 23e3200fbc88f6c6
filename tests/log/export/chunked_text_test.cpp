// ChunkedText: every length of text appended arrives whole and in order, in pieces of the
// promised size, also when one record outgrows the room kept for it.
#include "log/export/chunked_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ionlog {
namespace {

TEST(ChunkedTextTest, EveryLengthArrivesWholeAndInOrder) {
  std::string expected;
  std::string joined;
  const TextSink sink = [&joined](std::string_view piece) { joined.append(piece); };
  ChunkedText text(sink);
  // Each length from 0 to 70 takes another branch of the fixed-size moves at some point.
  for (size_t length = 0; length <= 70; ++length) {
    std::string part;
    for (size_t i = 0; i < length; ++i) part += static_cast<char>('a' + (length + i) % 26);
    text.append(part);
    text.push_back('|');
    expected += part + '|';
    text.EndRecord();
  }
  text.Flush();
  EXPECT_EQ(joined, expected);
}

// A record's room, written without checks, adds to the text as append does, also when the room
// asked for is more than is left.
TEST(ChunkedTextTest, RecordRoomAddsTheSameBytesAsAppend) {
  std::string joined;
  const TextSink sink = [&joined](std::string_view piece) { joined.append(piece); };
  ChunkedText text(sink);
  std::string expected;
  const std::string field(37, 'f');
  for (int record = 0; record < 40000; ++record) {
    {
      ChunkedText::RecordRoom line = text.Room(kTextChunkBytes / 8);
      for (int i = 0; i < 3; ++i)
        line.append(std::string_view(field).substr(0, (record + i) % 38)).push_back('\t');
      line.push_back('\n');
    }
    for (int i = 0; i < 3; ++i) expected += field.substr(0, (record + i) % 38) + '\t';
    expected += '\n';
    text.EndRecord();
  }
  text.Flush();
  EXPECT_EQ(joined, expected);
}

TEST(ChunkedTextTest, PiecesAreFullBeforeTheyGoAndARecordMayOutgrowTheRoom) {
  std::vector<size_t> sizes;
  std::string joined;
  const TextSink sink = [&](std::string_view piece) {
    sizes.push_back(piece.size());
    joined.append(piece);
  };
  ChunkedText text(sink);
  const std::string small(1000, 'x');
  const std::string huge(2 * kTextChunkBytes, 'y');  // more than the spare room
  std::string expected;
  for (int i = 0; i < 1500; ++i) {
    text.append(small);
    expected += small;
    text.EndRecord();
  }
  text.append(small).append(huge);
  expected += small + huge;
  text.EndRecord();
  text.append("end");
  expected += "end";
  text.Flush();
  EXPECT_EQ(joined, expected);
  ASSERT_EQ(sizes.size(), 3u);
  EXPECT_GE(sizes[0], kTextChunkBytes);
  EXPECT_LT(sizes[0], kTextChunkBytes + small.size());
  EXPECT_EQ(sizes[2], 3u);
}

}  // namespace
}  // namespace ionlog
