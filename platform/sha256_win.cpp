// SHA-256 from CNG (bcrypt.dll). The algorithm provider is opened once per process and kept:
// opening it is the expensive part, and a handle may be shared between threads.

#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <algorithm>
#include <limits>

#include "platform/error.h"
#include "platform/sha256.h"

namespace ionlog {
namespace {

BCRYPT_ALG_HANDLE Sha256Provider() {
  static const BCRYPT_ALG_HANDLE provider = [] {
    BCRYPT_ALG_HANDLE handle = nullptr;
    if (!BCRYPT_SUCCESS(
            ::BCryptOpenAlgorithmProvider(&handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
      return BCRYPT_ALG_HANDLE{nullptr};
    }
    return handle;
  }();
  return provider;
}

}  // namespace

std::string_view Sha256LibraryText() { return "CNG (bcrypt.dll), часть Windows"; }

Sha256Digest Sha256(std::string_view bytes) {
  const BCRYPT_ALG_HANDLE provider = Sha256Provider();
  if (provider == nullptr) throw Error("SHA-256 is not available.");
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (!BCRYPT_SUCCESS(::BCryptCreateHash(provider, &hash, nullptr, 0, nullptr, 0, 0))) {
    throw Error("SHA-256 is not available.");
  }
  bool ok = true;
  // BCryptHashData takes at most 4 GiB at once.
  constexpr size_t kMaxPiece = std::numeric_limits<ULONG>::max();
  for (size_t done = 0; ok && done < bytes.size();) {
    const size_t piece = std::min(bytes.size() - done, kMaxPiece);
    auto* data = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data() + done));
    ok = BCRYPT_SUCCESS(::BCryptHashData(hash, data, static_cast<ULONG>(piece), 0));
    done += piece;
  }
  Sha256Digest digest{};
  ok = ok && BCRYPT_SUCCESS(
                 ::BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0));
  ::BCryptDestroyHash(hash);
  if (!ok) throw Error("SHA-256 is not available.");
  return digest;
}

}  // namespace ionlog
