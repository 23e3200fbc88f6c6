// SHA-256 from OpenSSL's libcrypto (Debian's libssl3), through its one-shot digest call.

#include <openssl/evp.h>

#include "platform/error.h"
#include "platform/sha256.h"

namespace ionlog {

std::string_view Sha256LibraryText() { return "OpenSSL libcrypto: Apache License 2.0"; }

Sha256Digest Sha256(std::string_view bytes) {
  Sha256Digest digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != digest.size()) {
    throw Error("SHA-256 is not available.");
  }
  return digest;
}

}  // namespace ionlog
