#include "device/transport/simulated_readings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>

#include "device/protocol/format.h"
#include "device/transport/meter_master.h"
#include "device/protocol/reading.h"
#include "device/transport/simulated_meter.h"

namespace ionlog {
namespace {

// The whole text matches an ECMAScript regular expression (GoogleTest's own regular expressions
// are POSIX ones, which it lacks on Windows).
MATCHER_P(MatchesWholly, pattern, "matches " + ::testing::PrintToString(pattern)) {
  return std::regex_match(std::string(arg), std::regex(pattern));
}

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(SimulatedReadingsTest, EachModeOffersTheUnitsOfItsKind) {
  EXPECT_THAT(UnitsOfMode(1), ElementsAre(1, 2));                    // H⁺: pH, mV
  EXPECT_THAT(UnitsOfMode(2), ElementsAre(3));                       // Eh: mV
  EXPECT_THAT(UnitsOfMode(5), ElementsAre(4, 5, 6, 7, 8));           // nitrate
  EXPECT_THAT(UnitsOfMode(14), ElementsAre(9, 10, 11, 12, 13, 14));  // Ca²⁺
  EXPECT_THAT(UnitsOfMode(43), ElementsAre(15));                     // temperature: °C
  EXPECT_THAT(UnitsOfMode(44), ElementsAre(16));                     // acidity: °T
  EXPECT_THAT(UnitsOfMode(0), IsEmpty());
  EXPECT_THAT(UnitsOfMode(45), IsEmpty());
}

TEST(SimulatedReadingsTest, ReadingsFitTheirModeAndUnit) {
  struct Case {
    std::uint8_t mode, unit;
    float low, high;  // over the whole drift of the sample
  };
  const Case cases[] = {
      {1, 1, 6.5f, 7.5f},        // pH
      {1, 2, -30.0f, 30.0f},     // pH glass electrode, mV: about 0 at pH 7
      {2, 3, 200.0f, 300.0f},    // redox potential, mV
      {5, 4, 2.5f, 3.5f},        // pCNO₃
      {5, 7, 19.0f, 200.0f},     // nitrate, mg/dm³
      {5, 8, 4.0f, 45.0f},       // nitrate as nitrogen, mg/dm³
      {14, 9, 2.5f, 3.5f},       // pCa
      {14, 11, 12.0f, 130.0f},   // Ca²⁺, mg/dm³
      {14, 12, 3e-4f, 4e-3f},    // Ca²⁺, mol/dm³
      {14, 14, 90.0f, 130.0f},   // Ca²⁺ electrode, mV (half the slope of a single charge)
      {30, 14, 340.0f, 410.0f},  // Clˉ electrode, mV (anion: the other sign)
      {43, 15, 21.0f, 23.0f},    // °C
      {44, 16, 16.0f, 20.0f},    // °T
  };
  for (const Case& c : cases) {
    for (const float ph : {6.5f, 7.0f, 7.5f}) {
      const float value = PlausibleReading(c.mode, c.unit, {ph, 22.0f});
      EXPECT_GE(value, c.low) << int{c.mode} << "/" << int{c.unit} << " at " << ph;
      EXPECT_LE(value, c.high) << int{c.mode} << "/" << int{c.unit} << " at " << ph;
    }
  }
  // pH itself is passed on untouched, so the pH readings are those of the plain meter.
  EXPECT_EQ(PlausibleReading(1, 1, {7.07f, 22.0f}), 7.07f);
}

// A pH glass electrode reads 0 mV at pH 7 and falls by the Nernst slope per pH unit above it
// (59.16 mV at 25 °C, 58.56 mV at 22 °C); the redox mode keeps its own potential.
TEST(SimulatedReadingsTest, GlassElectrodePotentialFollowsThePh) {
  const struct {
    float ph, celsius, millivolts;
  } cases[] = {
      {7.0f, 25.0f, 0.0f},    {8.0f, 25.0f, -59.16f},  {6.0f, 25.0f, 59.16f},
      {7.5f, 25.0f, -29.58f}, {9.0f, 22.0f, -117.13f}, {4.0f, 22.0f, 175.69f},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(PlausibleReading(1, 2, {c.ph, c.celsius}), c.millivolts, 0.05)
        << "pH " << c.ph << " at " << c.celsius << " °C";
  }
  EXPECT_NEAR(PlausibleReading(2, 3, {7.0f, 25.0f}), 250.0f, 0.01);
}

class PlausibleMeterTest : public ::testing::Test {
 protected:
  PlausibleMeterTest() {
    meter_.Open("SIM");
    meter_.SetPlausibleReadings(true);
  }

  std::string LoggedValue() {
    std::size_t received = 0;
    EXPECT_TRUE(master_.PulseAndExchange(kCommandMeasure, 0, received));
    EXPECT_TRUE(IsValidReply(kCommandMeasure, master_.body(), received));
    const MeterReading reading = DecodeMeasurement(master_.body());
    return FormatValueText(reading.unit, reading.value, ".") + UnitText(reading.unit);
  }

  void Select(std::uint8_t command, std::uint8_t parameter) {
    std::size_t received = 0;
    ASSERT_TRUE(master_.PulseAndExchange(command, parameter, received));
    ASSERT_TRUE(IsValidReply(command, master_.body(), received));
  }

  FakeClock clock_;
  SimulatedMeter meter_{clock_};
  testing::Master master_{meter_, clock_};
};

// The demo meter starts in H⁺ showing pH; a switch to mV shows the electrode's potential rather
// than relabelling the pH; a Ca²⁺ mode switches to its own units and refuses pH.
TEST_F(PlausibleMeterTest, UnitsAndReadingsFollowTheModeSelected) {
  ASSERT_EQ(meter_.configuration().modes, (std::vector<std::uint8_t>{1, 2, 14, 43}));
  EXPECT_THAT(LoggedValue(), ::testing::EndsWith(" pH"));

  Select(kCommandSelectUnit, 2);
  EXPECT_EQ(meter_.configuration().unit, 2);
  EXPECT_THAT(LoggedValue(), MatchesWholly(" *-?[0-9]?[0-9]\\.[0-9] мВ"));

  Select(kCommandSelectMode, 2);  // Ca²⁺
  EXPECT_EQ(meter_.configuration().unit, 9);
  EXPECT_EQ(master_.At(kConfigurationUnitOffset), 9);  // the dialog offers the ion units
  Select(kCommandSelectUnit, 1);                       // pH is no unit of Ca²⁺
  EXPECT_EQ(meter_.configuration().unit, 9);
  Select(kCommandSelectUnit, 11);
  EXPECT_THAT(LoggedValue(), MatchesWholly("[1-9]\\.[0-9][0-9]E\\+001мг/дм³"));  // tens

  Select(kCommandSelectMode, 3);  // temperature
  EXPECT_EQ(meter_.configuration().unit, 15);
  EXPECT_THAT(LoggedValue(), MatchesWholly(" *2[123]\\.[0-9][0-9] °C"));
}

}  // namespace
}  // namespace ionlog
