/*
 * Checks how the body of a configuration reply becomes the texts of the mode dialog and a decoded
 * MeterSetup. The tests that need a reply build it with Body(), naming just the fields that differ
 * from the defaults, and compare the lists, selections and label made from its codes and
 * positions. ContentTestsPass, MakeModeDialogContent and DecodeConfiguration have to accept and
 * refuse the same bodies, so the tests of refused input put each body to all three.
 */
#include "device/protocol/mode_dialog_content.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "device/protocol/configuration_body.h"
#include "device/protocol/frame.h"

namespace ionlog {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using testing::Configuration;

std::vector<std::uint8_t> Body(const Configuration& c) { return testing::ConfigurationBody(c); }

TEST(ModeDialogContentTest, ExampleReply) {
  const auto content = MakeModeDialogContent(Body({}));
  ASSERT_TRUE(content.has_value());

  EXPECT_THAT(content->mode_entries,
              ElementsAre(" N   1      H⁺", " N   2      Eh", " N  14     Ca²⁺"));
  // The first 11 characters (" N ", the code right-aligned in three columns, five spaces) are
  // plain ASCII, so cutting at byte 11 cannot split a UTF-8 character. The space left before H⁺
  // and Eh belongs to the name.
  std::vector<std::string> names;
  for (const std::string& entry : content->mode_entries) names.push_back(entry.substr(11));
  EXPECT_THAT(names, ElementsAre(" H⁺", " Eh", "Ca²⁺"));
  EXPECT_EQ(content->mode_selection, " N  14     Ca²⁺");

  EXPECT_EQ(content->channel_selection, "3");

  EXPECT_THAT(content->unit_entries,
              ElementsAre(UnitEntry{"pX", 9}, UnitEntry{"мг/кг", 10}, UnitEntry{"мг/дм³", 11},
                          UnitEntry{"моль/дм³", 12}, UnitEntry{"мг/%", 13}, UnitEntry{"мВ", 14}));
  // Unit 10 selects this text. The list pairs texts with codes because the text alone is
  // ambiguous: unit 5 is also called мг/кг.
  EXPECT_EQ(content->unit_selection, "мг/кг");

  EXPECT_EQ(content->factory_number_label, "Заводской номер прибора  - 417");
}

TEST(ModeDialogContentTest, DecodesTheSetUpOfTheExampleReply) {
  const auto setup = DecodeConfiguration(Body({}));
  ASSERT_TRUE(setup.has_value());
  // The position counts from 0, so 2 picks the third mode, 14.
  EXPECT_EQ(*setup, (MeterSetup{.factory_number = 417,
                                .modes = {1, 2, 14},
                                .mode_position = 2,
                                .unit = 10,
                                .channel = 3}));
}

TEST(ModeDialogContentTest, ModeEntryText) {
  const struct {
    std::uint8_t mode;
    std::string text;
  } cases[] = {
      {0, " N   0      "},      {43, " N  43     Температура"}, {44, " N  44     Кислотность"},
      {45, " N  45     ?45"},  // past the name table: the unknown-code text
      {255, " N 255     ?255"},
  };
  // The braces widen the code to int; a uint8_t would be streamed as a character.
  for (const auto& c : cases) EXPECT_EQ(ModeEntryText(c.mode), c.text) << int{c.mode};
}

// A unit is offered together with its neighbours in the same range: 1-2, 3, 4-8, 9-14, 15 and 16.
// Code 0 and codes from 17 up belong to no range and give an empty list.
TEST(ModeDialogContentTest, UnitGroups) {
  const struct {
    std::uint8_t unit;
    std::vector<std::uint8_t> group;
  } cases[] = {
      {0, {}},
      {1, {1, 2}},
      {2, {1, 2}},
      {3, {3}},
      {4, {4, 5, 6, 7, 8}},
      {8, {4, 5, 6, 7, 8}},
      {9, {9, 10, 11, 12, 13, 14}},
      {14, {9, 10, 11, 12, 13, 14}},
      {15, {15}},
      {16, {16}},
      {17, {}},
      {255, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(UnitGroup(c.unit), c.group) << int{c.unit};
}

// A unit without a group does not make the reply fail: the content exists, with no entries and no
// selection. Units 2 and 3 share a text but not a list.
TEST(ModeDialogContentTest, UnitListFollowsTheCurrentUnit) {
  const struct {
    std::uint8_t unit;
    std::vector<UnitEntry> entries;
    std::optional<std::string> selection;
  } cases[] = {
      {3, {{"мВ", 3}}, "мВ"},
      {2, {{"pH", 1}, {"мВ", 2}}, "мВ"},
      {0, {}, std::nullopt},
      {17, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto content = MakeModeDialogContent(Body({.unit = c.unit}));
    ASSERT_TRUE(content.has_value());
    EXPECT_EQ(content->unit_entries, c.entries) << int{c.unit};
    EXPECT_EQ(content->unit_selection, c.selection) << int{c.unit};
  }
}

TEST(ModeDialogContentTest, FullListAndLargeFactoryNumber) {
  std::vector<std::uint8_t> modes;
  // The modes run down from 44 to 1, so a position can't be mistaken for a code: position 43 holds
  // mode 1.
  for (int i = 0; i < 44; ++i) modes.push_back(static_cast<std::uint8_t>(44 - i));
  // 0xFEDC is 65244, above the signed 16-bit range, so a signed reading would give a negative
  // number.
  const auto content =
      MakeModeDialogContent(Body({.factory_number = 0xFEDC, .position = 43, .modes = modes}));
  ASSERT_TRUE(content.has_value());
  ASSERT_EQ(content->mode_entries.size(), 44u);
  EXPECT_EQ(content->mode_entries.front(), " N  44     Кислотность");
  EXPECT_EQ(content->mode_selection, " N   1      H⁺");
  EXPECT_EQ(content->factory_number_label, "Заводской номер прибора  - 65244");
}

// The limits are tried on both sides: count 1 to 44, position below count, channel 1 to 5. The
// example has three modes, so position 3 is the first one refused.
TEST(ModeDialogContentTest, ContentTests) {
  const struct {
    const char* name;
    Configuration configuration;
    bool pass;
  } cases[] = {
      {"example", {}, true},
      {"count 1", {.position = 0, .modes = {5}}, true},
      {"count 44", {.position = 43, .count = 44}, true},
      {"count 0", {.position = 0, .modes = {}}, false},
      {"count 45", {.position = 0, .count = 45}, false},
      {"position == count", {.position = 3}, false},
      {"position past count", {.position = 200}, false},
      {"channel 0", {.channel = 0}, false},
      {"channel 1", {.channel = 1}, true},
      {"channel 5", {.channel = 5}, true},
      {"channel 6", {.channel = 6}, false},
  };
  for (const auto& c : cases) {
    const std::vector<std::uint8_t> body = Body(c.configuration);
    EXPECT_EQ(ContentTestsPass(body), c.pass) << c.name;
    EXPECT_EQ(MakeModeDialogContent(body).has_value(), c.pass) << c.name;
    EXPECT_EQ(DecodeConfiguration(body).has_value(), c.pass) << c.name;
  }
}

TEST(ModeDialogContentTest, ShortBodyFails) {
  std::vector<std::uint8_t> body = Body({});
  // One missing byte is enough to refuse a body whose content is otherwise good.
  body.pop_back();
  EXPECT_FALSE(ContentTestsPass(body));
  EXPECT_FALSE(MakeModeDialogContent(body).has_value());
  EXPECT_FALSE(DecodeConfiguration(body).has_value());
  EXPECT_FALSE(ContentTestsPass({}));
}

}  // namespace
}  // namespace ionlog
