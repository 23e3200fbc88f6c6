// The end of a piece of UTF-8 text that a writer keeps for the next piece.
#include "platform/utf8_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace ionlog {
namespace {

TEST(Utf8UnfinishedTail, KeepsOnlyTheStartOfACharacterThatCanStillBeFinished) {
  const struct {
    std::string_view text;
    size_t tail;
  } cases[] = {
      {"", 0},
      {"abc", 0},
      {"a\xD0", 1},              // Д cut after its first byte
      {"\xD0\x94", 0},           // Д whole
      {"\xE2", 1},               // ⁺ (E2 81 BA) cut after one byte
      {"\xE2\x81", 2},           // and after two
      {"H\xE2\x81\xBA", 0},      // H⁺ whole
      {"\xF0\x9F\x98", 3},       // a 4-byte character cut after three
      {"x\xF0\x9F\x98\x80", 0},  // and whole
      {"\xD0\x94\x80", 0},       // a stray continuation byte after a whole character
      {"\x80", 0},               // a continuation byte without its lead
      {"\xC0", 0},               // never the start of a character (overlong)
      {"\xFF", 0},               // never a byte of UTF-8
      {"\xE0\x80", 0},           // overlong: broken already
      {"\xED\xA0", 0},           // a surrogate: broken already
      {"\xF4\x90", 0},           // beyond U+10FFFF: broken already
      {"\xE2\x41", 0},           // a lead byte followed by ASCII
      {"\x80\x80\x80\x80", 0},   // continuation bytes only
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8UnfinishedTail(c.text), c.tail) << ::testing::PrintToString(std::string(c.text));
  }
}

// Cut anywhere, a text splits into whole characters and at most the start of one more, which the
// rest of the text finishes.
TEST(Utf8UnfinishedTail, EveryCutOfATextLeavesWholeCharactersBeforeTheTail) {
  const std::string text = "Данные 21.95 °C H⁺ \xF0\x9F\x98\x80 конец";
  for (size_t cut = 0; cut <= text.size(); ++cut) {
    const size_t tail = Utf8UnfinishedTail(std::string_view(text).substr(0, cut));
    ASSERT_LE(tail, cut);
    const size_t whole = cut - tail;
    const bool at_character_start =
        whole == text.size() || (static_cast<unsigned char>(text[whole]) & 0xC0) != 0x80;
    EXPECT_TRUE(at_character_start) << "cut " << cut;
    // A cut between two characters keeps nothing back.
    const bool cut_at_start =
        cut == text.size() || (static_cast<unsigned char>(text[cut]) & 0xC0) != 0x80;
    EXPECT_EQ(tail == 0, cut_at_start) << "cut " << cut;
  }
}

}  // namespace
}  // namespace ionlog
