/*
 * Checks the captions made from a unit and from a channel with its ion. One test walks the meter's
 * unit table by code and compares each caption with a list kept in the same order; the other
 * covers padded and blank ions.
 */
#include "log/series/series_captions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/protocol/name_tables.h"

namespace ionlog {
namespace {

TEST(SeriesCaptionsTest, EveryUnitOfTheMetersTableHasItsQuantity) {
  // The position is the unit's code, so a unit added to the table needs its caption at the same
  // index here.
  const std::vector<std::string> expected = {"",
                                             "pH",
                                             "E, мВ",
                                             "E, мВ",
                                             "pCNO₃",
                                             "C, мг/кг",
                                             "C, мг/кг азот",
                                             "C, мг/дм³",
                                             "C, мг/дм³ азот",
                                             "pX",
                                             "C, мг/кг",
                                             "C, мг/дм³",
                                             "C, моль/дм³",
                                             "C, мг/%",
                                             "E, мВ",
                                             "t, °C",
                                             "°T"};
  // Has to stop the test on a mismatch, because the loop below indexes the list by every code up
  // to kUnitCount.
  ASSERT_EQ(expected.size(), kUnitCount);
  for (std::size_t code = 0; code < kUnitCount; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(QuantityCaption(UnitNames[code]), expected[code]);
  }
  EXPECT_EQ(QuantityCaption("мВ  "), "E, мВ");   // as a padded field holds it
  EXPECT_EQ(QuantityCaption("mS/cm"), "mS/cm");  // not the meter's: as it is
}

TEST(SeriesCaptionsTest, ChannelAndIon) {
  EXPECT_EQ(ChannelCaption(2, "Ca²⁺"), "Канал 2, Ca²⁺");
  EXPECT_EQ(ChannelCaption(1, "H⁺  "), "Канал 1, H⁺");
  // A blank ion drops the comma too, not just the name.
  EXPECT_EQ(ChannelCaption(3, " "), "Канал 3");
}

}  // namespace
}  // namespace ionlog
