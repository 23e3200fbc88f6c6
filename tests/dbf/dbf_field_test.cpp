#include "dbf/dbf_field.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace ionlog {
namespace {

FieldInfo Field(char type, int length, int decimals = 0) {
  return FieldInfo{"F", type, length, decimals, 1};
}

std::string Encode(const FieldInfo& field, const FieldValue& value) {
  std::string out(field.length, '?');
  EncodeField(field, value, out.data());
  return out;
}

TEST(DbfFieldTest, DefinitionsAreClampedAsDbaseDoes) {
  struct Case {
    FieldDef def;
    std::string name;
    char type;
    int length;
    int decimals;
  };
  const Case cases[] = {
      {{"n", FieldKind::kNumber, 5, {}}, "N", 'N', 5, 0},
      {{"small", FieldKind::kNumber, 0, {}}, "SMALL", 'N', 1, 0},
      {{"wide", FieldKind::kNumber, 25, {}}, "WIDE", 'N', 20, 0},
      {{"frac", FieldKind::kNumber, 10, 9}, "FRAC", 'N', 10, 8},
      {{"frac", FieldKind::kNumber, 10, 3}, "FRAC", 'N', 10, 3},
      {{"neg", FieldKind::kNumber, 10, -3}, "NEG", 'N', 10, 0},
      {{"one", FieldKind::kNumber, 1, 2}, "ONE", 'N', 1, 0},
      {{"note", FieldKind::kText, 300, {}}, "NOTE", 'C', 255, 0},
      {{"empty", FieldKind::kText, 0, {}}, "EMPTY", 'C', 1, 0},
      {{"dev_time", FieldKind::kText, 8, 4}, "DEV_TIME", 'C', 8, 0},
      {{"verylongname", FieldKind::kText, 8, {}}, "VERYLONGNA", 'C', 8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.def.name);
    const auto fields = MakeFieldInfos({c.def});
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].name, c.name);
    EXPECT_EQ(fields[0].type, c.type);
    EXPECT_EQ(fields[0].length, c.length);
    EXPECT_EQ(fields[0].decimals, c.decimals);
    EXPECT_EQ(fields[0].offset, 1);
  }
  const auto log = MakeFieldInfos({{"A", FieldKind::kNumber, 5, {}},
                                   {"B", FieldKind::kText, 25, {}},
                                   {"C", FieldKind::kText, 8, {}}});
  EXPECT_EQ(log[1].offset, 6);
  EXPECT_EQ(log[2].offset, 31);
  EXPECT_THROW(MakeFieldInfos({{"", FieldKind::kText, 5, {}}}), Error);
}

TEST(DbfFieldTest, EncodesValuesIntoFieldBytes) {
  struct Case {
    const char* what;
    FieldInfo field;
    FieldValue value;
    std::string bytes;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"one", Field('N', 5), int64_t{1}, "    1"},
      {"five digits", Field('N', 5), int64_t{12345}, "12345"},
      {"negative", Field('N', 5), int64_t{-42}, "  -42"},
      {"zero", Field('N', 5), int64_t{0}, "    0"},
      {"no value", Field('N', 5), std::monostate(), "     "},
      {"six digits overflow", Field('N', 5), int64_t{100000}, "*****"},
      {"negative overflow", Field('N', 5), int64_t{-10000}, "*****"},
      {"int64 min", Field('N', 20), std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
      {"fraction", Field('N', 8, 2), 3.14159, "    3.14"},
      {"negative zero", Field('N', 8, 2), -0.001, "    0.00"},
      {"fraction overflow", Field('N', 8, 2), 1e10, "********"},
      {"nan", Field('N', 8, 2), nan, "********"},
      {"whole into fraction field", Field('N', 8, 2), int64_t{42}, "   42.00"},
      {"fraction rounds in whole field", Field('N', 5), 2.6, "    3"},
      {"text into number field", Field('N', 5), std::string(" 17 "), "   17"},
      {"empty text into number field", Field('N', 5), std::string(""), "     "},
      {"text", Field('C', 25), std::string("pH"), "pH" + std::string(23, ' ')},
      {"long text cut", Field('C', 25), std::string(30, 'x'), std::string(25, 'x')},
      // A cut ends on a whole UTF-8 character; the bytes of a split one become blanks.
      {"utf8 cut before a letter", Field('C', 3), std::string("Ион"), "И "},
      {"utf8 two-byte letters", Field('C', 3), std::string("аб"), "а "},
      {"utf8 three-byte sign", Field('C', 4), std::string("a°₂"), "a° "},
      {"utf8 four-byte sign", Field('C', 4), std::string("x😀"), "x   "},
      {"utf8 cut at a whole letter", Field('C', 4), std::string("абв"), "аб"},
      {"not utf8: cut at the width", Field('C', 3), std::string("\xA0\xA1\xA2\xA3"),
       "\xA0\xA1\xA2"},
      {"stray continuation bytes", Field('C', 3), std::string("a\x80\x80\x80"), "a\x80\x80"},
      {"number into text field", Field('C', 4), int64_t{42}, "42  "},
      {"date", Field('D', 8), std::string("20090305"), "20090305"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Encode(c.field, c.value), c.bytes);
  }
}

TEST(DbfFieldTest, TextThatIsNoNumberIsRefusedNamingTheField) {
  FieldInfo field = Field('N', 5);
  field.name = "NDEV";
  EXPECT_THAT([&] { Encode(field, std::string("abc")); },
              ::testing::ThrowsMessage<Error>(::testing::HasSubstr("\"NDEV\"")));
}

TEST(DbfFieldTest, DecodesFieldBytes) {
  struct Case {
    const char* what;
    FieldInfo field;
    std::string bytes;
    FieldValue value;
  };
  const Case cases[] = {
      {"whole", Field('N', 5), "    1", int64_t{1}},
      {"negative", Field('N', 5), "  -42", int64_t{-42}},
      {"left aligned", Field('N', 5), "7    ", int64_t{7}},
      {"letters read as 0", Field('N', 5), "  abc", int64_t{0}},
      {"blanks have no value", Field('N', 5), "     ", std::monostate()},
      {"overflow fill reads as 0", Field('N', 5), "*****", int64_t{0}},
      {"16-bit field", Field('N', 4), "-999", int64_t{-999}},
      {"64-bit bound", Field('N', 19), "9223372036854775807", std::numeric_limits<int64_t>::max()},
      {"beyond 64 bits reads as 0", Field('N', 20), "99999999999999999999", int64_t{0}},
      {"fraction", Field('N', 8, 2), "    3.14", 3.14},
      {"float type", Field('F', 8, 2), "   -2.50", -2.5},
      {"bad fraction", Field('N', 8, 2), "    x.yy", 0.0},
      {"inf is no number", Field('N', 8, 2), "     inf", 0.0},
      {"text", Field('C', 5), "pH   ", std::string("pH")},
      {"leading blanks kept", Field('C', 8), "  lead  ", std::string("  lead")},
      {"blank text has no value", Field('C', 5), "     ", std::monostate()},
      {"text ends at zero byte", Field('C', 8), std::string("ab\0cd   ", 8), std::string("ab")},
      {"date as text", Field('D', 8), "20090305", std::string("20090305")},
      {"logical as text", Field('L', 1), "T", std::string("T")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DecodeField(c.field, c.bytes), c.value);
  }
}

TEST(DbfFieldTest, CopiedBytesKeepExactNumbersAndCleanTheRest) {
  struct Case {
    const char* what;
    FieldInfo field;
    std::string source;
    std::string copy;
  };
  const Case cases[] = {
      {"digits kept as stored", Field('N', 5), "00042", "00042"},
      {"long fraction kept exactly", Field('N', 20, 4), "12345678901234.5678 ",
       "12345678901234.5678 "},
      {"garbage number becomes 0", Field('N', 5), "  abc", "    0"},
      {"text after zero byte blanked", Field('C', 6), std::string("ab\0xyz", 6), "ab    "},
      {"memo pointer blanked", Field('M', 10), "0000000012", "          "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out(c.field.length, '?');
    CopyFieldBytes(c.field, c.source.data(), out.data());
    EXPECT_EQ(out, c.copy);
  }
}

TEST(DbfFieldTest, TextOfFieldBytesWithoutAllocatingIsTheTextOfTheDecodedValue) {
  struct Case {
    const char* what;
    FieldInfo field;
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"text", Field('C', 8), "14:07:09", "14:07:09"},
      {"trailing blanks", Field('C', 25), "pH" + std::string(23, ' '), "pH"},
      {"leading blanks kept", Field('C', 6), "  H+  ", "  H+"},
      {"blank text", Field('C', 5), "     ", ""},
      {"cut at NUL", Field('C', 6), std::string("ab\0cd ", 6), "ab"},
      {"whole number", Field('N', 5), "   42", "42"},
      {"negative", Field('N', 5), "  -42", "-42"},
      {"leading zeros", Field('N', 5), "00007", "7"},
      {"blanks after", Field('N', 5), " 42  ", "42"},
      {"widest", Field('N', 5), "99999", "99999"},
      {"widest negative", Field('N', 5), "-9999", "-9999"},
      {"minus zero", Field('N', 5), "   -0", "0"},
      {"plus sign", Field('N', 5), "   +5", "5"},
      {"blank inside", Field('N', 5), "  1 2", "0"},
      {"18 digits", Field('N', 20), "  999999999999999999", "999999999999999999"},
      {"past 64 bits", Field('N', 20), " 9999999999999999999", "0"},
      {"no number", Field('N', 5), "     ", ""},
      {"overflow filler", Field('N', 5), "*****", "0"},
      {"fraction", Field('N', 8, 2), "    3.14", "3.14"},
      {"fraction widened", Field('N', 8, 3), "     2.5", "2.500"},
      {"negative zero", Field('N', 8, 2), "   -0.00", "0.00"},
      {"float field", Field('F', 10, 1), "      -1.5", "-1.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.bytes.size(), static_cast<size_t>(c.field.length));
    FieldTextBuffer buffer;
    EXPECT_EQ(FieldText(c.field, c.bytes, buffer), c.text);
    EXPECT_EQ(FieldValueText(DecodeField(c.field, c.bytes), c.field.decimals), c.text);
  }
}

// The stored text of fields of every width up to past the longest that is read in one pass, with
// the text ending at each kind of place; each field sits in memory of its own exact size, so that
// a read past it shows under the address sanitizer.
TEST(DbfFieldTest, StoredTextOfEveryWidthEndsAtTheFirstNulOrTheLastNonBlank) {
  const auto reference = [](std::string_view bytes) {
    const size_t last = bytes.find_last_not_of(' ');
    const std::string_view trimmed = bytes.substr(0, last == std::string_view::npos ? 0 : last + 1);
    return trimmed.substr(0, std::min(trimmed.find('\0'), trimmed.size()));
  };
  for (size_t width = 1; width <= 80; ++width) {
    for (const size_t used : {size_t{0}, size_t{1}, width / 2, width - 1, width}) {
      std::string field = std::string(used, 'x') + std::string(width - used, ' ');
      std::vector<std::string> variants{field};
      if (used > 2) variants.push_back(field.substr(0, 1) + " " + field.substr(2));  // inner blank
      for (const size_t nul : {size_t{0}, used / 2, width - 1}) {
        std::string with_nul = field;
        with_nul[nul] = '\0';
        variants.push_back(with_nul);
      }
      for (const std::string& bytes : variants) {
        SCOPED_TRACE("width " + std::to_string(width) + ", \"" + bytes + "\"");
        const auto exact = std::make_unique<char[]>(width);
        std::memcpy(exact.get(), bytes.data(), width);
        const std::string_view view(exact.get(), width);
        const std::string_view text = StoredText(view);
        EXPECT_EQ(text, reference(bytes));
        EXPECT_EQ(text.data(), exact.get());
        FieldTextBuffer buffer;
        EXPECT_EQ(FieldText(Field('C', static_cast<int>(width)), view, buffer), text);
      }
    }
  }
}

TEST(DbfFieldTest, TextFormOfValues) {
  EXPECT_EQ(FieldValueText(std::monostate(), 0), "");
  EXPECT_EQ(FieldValueText(int64_t{-42}, 0), "-42");
  EXPECT_EQ(FieldValueText(3.1, 2), "3.10");
  EXPECT_EQ(FieldValueText(std::string("pH"), 0), "pH");
}

}  // namespace
}  // namespace ionlog
