/*
 * Writes each digest byte as two hex digits, high half first: 0xA7 becomes "a7", so 32 bytes give
 * 64 digits.
 */
#include "platform/sha256.h"

namespace ionlog {

std::string DigestHex(const Sha256Digest& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text(digest.size() * 2, '0');
  for (size_t i = 0; i < digest.size(); ++i) {
    text[2 * i] = kHex[digest[i] >> 4];
    text[2 * i + 1] = kHex[digest[i] & 15];
  }
  return text;
}

std::string Sha256Hex(std::string_view bytes) { return DigestHex(Sha256(bytes)); }

}  // namespace ionlog
