#pragma once

// Configuration reply bodies built field by field, for the mode dialog's tests.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "device/protocol/frame.h"

namespace ionlog::testing {

// The part of the meter's set-up a configuration reply carries; defaults are a worked example.
struct Configuration {
  std::uint16_t factory_number = 417;
  std::uint8_t channel = 3;
  std::uint8_t unit = 10;
  std::uint8_t position = 2;
  std::vector<std::uint8_t> modes = {1, 2, 14};
  int count = -1;  // the count byte; -1: the size of `modes`
};

// The 56 body bytes of a configuration reply (checksum left out: the content is all that counts).
inline std::vector<std::uint8_t> ConfigurationBody(const Configuration& c) {
  std::vector<std::uint8_t> body(kConfigurationBodyLength, 0);
  body[BodyOffset(kConfigurationFactoryNumberOffset)] = c.factory_number & 0xFF;
  body[BodyOffset(kConfigurationFactoryNumberOffset + 1)] = c.factory_number >> 8;
  body[BodyOffset(kConfigurationChannelOffset)] = c.channel;
  body[BodyOffset(kConfigurationUnitOffset)] = c.unit;
  body[BodyOffset(kConfigurationModePositionOffset)] = c.position;
  body[BodyOffset(kConfigurationModeCountOffset)] =
      static_cast<std::uint8_t>(c.count >= 0 ? c.count : c.modes.size());
  for (std::size_t i = 0; i < c.modes.size(); ++i) {
    body[BodyOffset(kConfigurationModeListOffset) + i] = c.modes[i];
  }
  return body;
}

}  // namespace ionlog::testing
