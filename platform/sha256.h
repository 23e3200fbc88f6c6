#pragma once

// SHA-256 through the operating system's own implementation (libcrypto on POSIX systems, CNG's
// BCrypt on Windows): the project carries no cryptography of its own.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ionlog {

using Sha256Digest = std::array<uint8_t, 32>;

// The digest of `bytes`. Throws ionlog::Error when the system's hash cannot be used.
Sha256Digest Sha256(std::string_view bytes);

// Where the hash comes from, with its licence, as "About" names it: "OpenSSL libcrypto: Apache
// License 2.0", or Windows' own "CNG (bcrypt.dll), часть Windows".
std::string_view Sha256LibraryText();

// The digest as 64 lowercase hex digits.
std::string Sha256Hex(std::string_view bytes);
std::string DigestHex(const Sha256Digest& digest);

}  // namespace ionlog
