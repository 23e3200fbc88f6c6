#pragma once

// What a real meter shows in each measuring mode and unit, for the simulated meter of the demo:
// the units it offers per mode and a plausible reading of a slowly changing sample.

#include <cstdint>
#include <vector>

namespace ionlog {

// The unit codes a meter offers in `mode`, the first being the one it switches to when the mode
// is selected: pH and its potential for H⁺, a potential for Eh, the nitrate units for the NO₃ˉ
// modes, the ion units for the other ions, °C for the temperature and °T for the acidity. Empty
// for mode numbers past the table.
std::vector<std::uint8_t> UnitsOfMode(std::uint8_t mode);

// The sample the simulated meter measures: `ph` drifts slowly about 7 (6.5 to 7.5), and the
// other quantities follow its drift, so every mode and unit changes in step.
struct SimulatedSample {
  float ph = 7.0f;
  float temperature = 22.0f;  // °C
};

// The reading in `unit` of a sample measured in `mode`: pH near 7, electrode potentials in
// millivolts (a pH glass electrode about 0 mV at pH 7 and one Nernst slope, 59 mV at 25 °C, less
// per pH unit above it; a redox potential about +250 mV; ion-selective electrodes by the Nernst
// slope of the ion's charge), concentrations near
// 10^-3 mol/dm³ in their units (through the ion's molar mass), the temperature near 22 °C and an
// acidity near 18 °T.
float PlausibleReading(std::uint8_t mode, std::uint8_t unit, const SimulatedSample& sample);

}  // namespace ionlog
