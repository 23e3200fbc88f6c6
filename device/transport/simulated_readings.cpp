#include "device/transport/simulated_readings.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace ionlog {
namespace {

constexpr std::uint8_t kModeHydrogen = 1;
constexpr std::uint8_t kModeRedox = 2;
constexpr std::uint8_t kFirstNitrateMode = 3;
constexpr std::uint8_t kLastNitrateMode = 9;
constexpr std::uint8_t kFirstIonMode = 10;
constexpr std::uint8_t kLastIonMode = 42;
constexpr std::uint8_t kModeTemperature = 43;
constexpr std::uint8_t kModeAcidity = 44;

// The ion measured in a mode: molar mass (g/mol) and charge.
struct Ion {
  double molar_mass;
  int charge;
};

constexpr Ion kNitrate{62.00, -1};
constexpr Ion kNitrogen{14.01, -1};  // nitrate counted as its nitrogen

// Modes 10 to 42 in order.
constexpr Ion kIons[] = {
    {107.87, 1},  {339.79, -1}, {249.01, -1}, {137.33, 2},  {40.08, 2},  {40.08, 2},  {112.41, 2},
    {63.55, 2},   {39.10, 1},   {6.94, 1},    {24.31, 2},   {22.99, 1},  {200.59, 2}, {207.2, 2},
    {204.38, 1},  {65.38, 2},   {26.02, -1},  {58.08, -1},  {60.01, -2}, {99.45, -1}, {35.45, -1},
    {62.00, -1},  {46.01, -1},  {18.04, 1},   {126.90, -1}, {32.06, -2}, {19.00, -1}, {79.90, -1},
    {250.21, -1}, {115.99, -2}, {95.98, -2},  {55.85, 3},   {58.93, 6},
};
static_assert(std::size(kIons) == kLastIonMode - kFirstIonMode + 1);

Ion IonOfMode(std::uint8_t mode) {
  if (mode >= kFirstIonMode && mode <= kLastIonMode) return kIons[mode - kFirstIonMode];
  return kNitrate;
}

std::vector<std::uint8_t> Range(std::uint8_t first, std::uint8_t last) {
  std::vector<std::uint8_t> units;
  for (int unit = first; unit <= last; ++unit) units.push_back(static_cast<std::uint8_t>(unit));
  return units;
}

// The Nernst slope in mV per decade at the sample's temperature.
double NernstSlope(double celsius) { return 0.198416 * (273.15 + celsius); }

}  // namespace

std::vector<std::uint8_t> UnitsOfMode(std::uint8_t mode) {
  if (mode == kModeHydrogen) return {1, 2};
  if (mode == kModeRedox) return {3};
  if (mode >= kFirstNitrateMode && mode <= kLastNitrateMode) return Range(4, 8);
  if (mode >= kFirstIonMode && mode <= kLastIonMode) return Range(9, 14);
  if (mode == kModeTemperature) return {15};
  if (mode == kModeAcidity) return {16};
  return {};
}

float PlausibleReading(std::uint8_t mode, std::uint8_t unit, const SimulatedSample& sample) {
  const double drift = static_cast<double>(sample.ph) - 7.0;  // -0.5 to 0.5
  const double slope = NernstSlope(sample.temperature);
  const double p_ion = 3.0 + drift;  // the ion's pX: about 10^-3 mol/dm³
  const double moles = std::pow(10.0, -p_ion);
  const Ion ion = IonOfMode(mode);
  switch (unit) {
    case 1:  // pH
      return sample.ph;
    case 2:  // a pH glass electrode: 0 mV at pH 7, one Nernst slope less per pH unit above it
      return static_cast<float>(-slope * (static_cast<double>(sample.ph) - 7.0));
    case 3:  // a redox potential of an aerated sample
      return static_cast<float>(250.0 + 100.0 * drift);
    case 4:  // pCNO₃
    case 9:  // pX
      return static_cast<float>(p_ion);
    case 5:  // mg/kg
    case 7:  // mg/dm³
      return static_cast<float>(moles * kNitrate.molar_mass * 1000.0);
    case 6:  // mg/kg as nitrogen
    case 8:  // mg/dm³ as nitrogen
      return static_cast<float>(moles * kNitrogen.molar_mass * 1000.0);
    case 10:  // mg/kg
    case 11:  // mg/dm³
      return static_cast<float>(moles * ion.molar_mass * 1000.0);
    case 12:  // mol/dm³
      return static_cast<float>(moles);
    case 13:  // mg per 100 g
      return static_cast<float>(moles * ion.molar_mass * 100.0);
    case 14:  // an ion-selective electrode's potential
      return static_cast<float>(200.0 - slope / ion.charge * p_ion);
    case 15:  // °C
      return sample.temperature;
    case 16:  // °T
      return static_cast<float>(18.0 + 4.0 * drift);
    default:
      return sample.ph;
  }
}

}  // namespace ionlog
