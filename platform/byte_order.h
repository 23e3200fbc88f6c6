#pragma once

// Little-endian numbers in byte buffers, as the meter's frames and dBase headers store them.
// Byte by byte, so the host's own order and alignment never matter.

#include <bit>
#include <cstdint>

namespace ionlog {

// `Byte` is char, unsigned char or std::uint8_t: the buffers of frames and of files.
template <typename Byte>
constexpr std::uint16_t LoadU16Le(const Byte* p) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(p[0]) |
                                    static_cast<std::uint8_t>(p[1]) << 8);
}

template <typename Byte>
constexpr std::uint32_t LoadU32Le(const Byte* p) {
  return static_cast<std::uint32_t>(LoadU16Le(p)) | static_cast<std::uint32_t>(LoadU16Le(p + 2))
                                                        << 16;
}

// An IEEE 754 single stored little-endian.
template <typename Byte>
float LoadF32Le(const Byte* p) {
  return std::bit_cast<float>(LoadU32Le(p));
}

template <typename Byte>
constexpr void StoreU16Le(std::uint16_t value, Byte* p) {
  p[0] = static_cast<Byte>(value & 0xFF);
  p[1] = static_cast<Byte>(value >> 8);
}

template <typename Byte>
constexpr void StoreU32Le(std::uint32_t value, Byte* p) {
  StoreU16Le(static_cast<std::uint16_t>(value & 0xFFFF), p);
  StoreU16Le(static_cast<std::uint16_t>(value >> 16), p + 2);
}

template <typename Byte>
void StoreF32Le(float value, Byte* p) {
  StoreU32Le(std::bit_cast<std::uint32_t>(value), p);
}

}  // namespace ionlog
