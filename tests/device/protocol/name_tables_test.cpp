/*
 * Compares the unit and mode name tables with expected code points and checks the texts looked up
 * by code. CodePoints() decodes each table entry, so a difference in a look-alike character or a
 * superscript shows as a different number. The remaining tests cover the lookup for codes inside
 * and past the tables, and the byte length of the results against the width of the log's text
 * fields.
 */
#include "device/protocol/name_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace ionlog {
namespace {

// Decodes well-formed UTF-8 into code points, so the tables are checked against UTF-32 literals
// whatever the compiler does with narrow string literals; malformed input gives U'\uFFFD'.
std::u32string CodePoints(std::string_view utf8) {
  std::u32string result;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // The high bits of the lead byte give the number of continuation bytes. The final 3 also
    // catches bytes that can't start a character; the next test refuses those.
    const std::size_t extra = lead < 0x80             ? 0
                              : (lead & 0xE0) == 0xC0 ? 1
                              : (lead & 0xF0) == 0xE0 ? 2
                                                      : 3;
    // Refuses a stray continuation byte, a lead from 0xF8 up and a sequence cut off by the end of
    // the text. The last condition also keeps utf8[i + k] below in range.
    if ((lead & 0xC0) == 0x80 || lead >= 0xF8 || i + extra >= utf8.size()) {
      // The whole result is replaced, and no expected name contains U+FFFD, so a malformed entry
      // can't match.
      return U"\uFFFD";
    }
    // The mask keeps the payload bits of the lead: 0x1F, 0x0F or 0x07 for one, two or three
    // further bytes.
    char32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) return U"\uFFFD";
      // Each further byte adds six bits. For ₃, bytes E2 82 83, the code goes 0x2, 0x82, 0x2083.
      code = (code << 6) | (next & 0x3F);
    }
    result += code;
    i += 1 + extra;
  }
  return result;
}

// The index is the unit code, so the order matters and repeated texts are intended: 2, 3 and 14
// are all мВ.
constexpr std::u32string_view kExpectedUnits[kUnitCount] = {
    U" ",
    U"pH",
    U"\u043C\u0412",  // мВ
    U"\u043C\u0412",
    U"pCNO\u2083",
    U"\u043C\u0433/\u043A\u0433",                                 // мг/кг
    U"\u043C\u0433/\u043A\u0433 \u0430\u0437\u043E\u0442",        // мг/кг азот
    U"\u043C\u0433/\u0434\u043C\u00B3",                           // мг/дм³
    U"\u043C\u0433/\u0434\u043C\u00B3 \u0430\u0437\u043E\u0442",  // мг/дм³ азот
    U"pX",
    U"\u043C\u0433/\u043A\u0433",
    U"\u043C\u0433/\u0434\u043C\u00B3",
    U"\u043C\u043E\u043B\u044C/\u0434\u043C\u00B3",  // моль/дм³
    U"\u043C\u0433/%",                               // мг/%
    U"\u043C\u0412",
    U"\u00B0C",
    U"\u00B0T",
};

// The index is the mode code. Modes 1 to 9 begin with a space; mode 31 has the text of modes 3 to
// 9 without it.
constexpr std::u32string_view kExpectedModes[kModeCount] = {
    U" ",
    U" H\u207A",
    U" Eh",
    U" NO\u2083\u02C9",
    U" NO\u2083\u02C9",
    U" NO\u2083\u02C9",
    U" NO\u2083\u02C9",
    U" NO\u2083\u02C9",
    U" NO\u2083\u02C9",
    U" NO\u2083\u02C9",
    U"Ag\u207A",
    U"AuCl\u2084\u02C9",
    U"AuCN\u00B2\u02C9",
    U"Ba\u00B2\u207A",
    U"Ca\u00B2\u207A",
    U"Ca + Mg",
    U"Cd\u00B2\u207A",
    U"Cu\u00B2\u207A",
    U"K\u207A",
    U"Li\u207A",
    U"Mg\u00B2\u207A",
    U"Na\u207A",
    U"Hg\u00B2\u207A",
    U"Pb\u00B2\u207A",
    U"Tl\u207A",
    U"Zn\u00B2\u207A",
    U"CN\u02C9",
    U"CNS\u02C9",
    U"CO3\u00B2\u02C9",
    U"ClO\u2084\u02C9",
    U"Cl\u02C9",
    U"NO\u2083\u02C9",
    U"NO\u2082\u02C9",
    U"NH\u2084\u207A",
    U"I\u02C9",
    U"S\u00B2\u02C9",
    U"F\u02C9",
    U"Br\u02C9\u02C9",
    U"ReO\u2084\u02C9",
    U"CrO\u2084\u02C9",
    U"HPO\u2084\u00B2\u02C9",
    U"Fe\u00B3\u207A",
    U"Co\u2076\u207A",
    U"\u0422\u0435\u043C\u043F\u0435\u0440\u0430\u0442\u0443\u0440\u0430",  // Температура
    U"\u041A\u0438\u0441\u043B\u043E\u0442\u043D\u043E\u0441\u0442\u044C",  // Кислотность
};

constexpr std::size_t kTextFieldWidth = 25;  // UNIT and ION in the log table, in bytes

TEST(NameTables, UnitNamesAreTheSpecifiedCodePoints) {
  for (std::size_t code = 0; code < kUnitCount; ++code) {
    EXPECT_EQ(CodePoints(UnitNames[code]), kExpectedUnits[code]) << "unit " << code;
  }
}

TEST(NameTables, ModeNamesAreTheSpecifiedCodePoints) {
  for (std::size_t mode = 0; mode < kModeCount; ++mode) {
    EXPECT_EQ(CodePoints(ModeNames[mode]), kExpectedModes[mode]) << "mode " << mode;
  }
}

// Both longest names have 11 Cyrillic letters of two bytes each, 22 bytes in all, which leaves
// three bytes of the 25-byte field free.
TEST(NameTables, LongestTextTakesTwentyTwoBytes) {
  std::size_t longest = 0;
  for (const std::string_view text : UnitNames) longest = std::max(longest, text.size());
  for (const std::string_view text : ModeNames) longest = std::max(longest, text.size());
  EXPECT_EQ(longest, 22u);
  EXPECT_EQ(ModeNames[43].size(), 22u);
  EXPECT_EQ(ModeNames[44].size(), 22u);
}

TEST(NameTables, TextsOfKnownCodesComeFromTheTables) {
  EXPECT_EQ(ModeText(14), "Ca\u00B2\u207A");
  EXPECT_EQ(UnitText(12), UnitNames[12]);
  EXPECT_EQ(ModeText(44), ModeNames[44]);
  EXPECT_EQ(UnitText(16), UnitNames[16]);
}

// 17 and 45 are the first codes past the tables, 255 the largest a byte can hold.
TEST(NameTables, UnknownCodesShowTheCodeAfterAQuestionMark) {
  EXPECT_EQ(UnitText(17), "?17");
  EXPECT_EQ(UnitText(255), "?255");
  EXPECT_EQ(ModeText(45), "?45");
  EXPECT_EQ(ModeText(255), "?255");
}

TEST(NameTables, EveryCodeGivesANonEmptyTextThatFitsTheField) {
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int code = 0; code < 256; ++code) {
    const std::string unit = UnitText(static_cast<std::uint8_t>(code));
    const std::string mode = ModeText(static_cast<std::uint8_t>(code));
    EXPECT_FALSE(unit.empty()) << code;
    EXPECT_FALSE(mode.empty()) << code;
    EXPECT_LE(unit.size(), kTextFieldWidth) << code;
    EXPECT_LE(mode.size(), kTextFieldWidth) << code;
  }
}

}  // namespace
}  // namespace ionlog
