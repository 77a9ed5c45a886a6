// HMAC-SHA256 with Windows CNG: an HMAC algorithm provider (BCRYPT_ALG_HANDLE_HMAC_FLAG), one hash
// object per call, data fed in pieces that fit a ULONG.
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <climits>
#include <stdexcept>
#include <string>

#include "platform/hmac_sha256.h"

namespace velmora {
namespace {

bool ok(NTSTATUS status) { return status >= 0; }  // BCRYPT_SUCCESS

[[noreturn]] void fail(const char* call, NTSTATUS status) {
  throw std::runtime_error(std::string("HMAC-SHA256 failed (") + call + " status " +
                           std::to_string(static_cast<unsigned long>(status)) + ")");
}

class Algorithm {
 public:
  Algorithm() {
    const NTSTATUS s = BCryptOpenAlgorithmProvider(&handle_, BCRYPT_SHA256_ALGORITHM, nullptr,
                                                   BCRYPT_ALG_HANDLE_HMAC_FLAG);
    if (!ok(s)) fail("BCryptOpenAlgorithmProvider", s);
  }
  Algorithm(const Algorithm&) = delete;
  Algorithm& operator=(const Algorithm&) = delete;
  ~Algorithm() { BCryptCloseAlgorithmProvider(handle_, 0); }
  BCRYPT_ALG_HANDLE get() const { return handle_; }

 private:
  BCRYPT_ALG_HANDLE handle_ = nullptr;
};

class Hash {
 public:
  Hash(BCRYPT_ALG_HANDLE algorithm, std::string_view key) {
    // An empty key is a valid HMAC key; CNG wants a non-null pointer with length 0 for it.
    static UCHAR no_key = 0;
    auto* key_data =
        key.empty() ? &no_key : reinterpret_cast<PUCHAR>(const_cast<char*>(key.data()));
    if (key.size() > ULONG_MAX) fail("BCryptCreateHash", -1);
    const NTSTATUS s = BCryptCreateHash(algorithm, &handle_, nullptr, 0, key_data,
                                        static_cast<ULONG>(key.size()), 0);
    if (!ok(s)) fail("BCryptCreateHash", s);
  }
  Hash(const Hash&) = delete;
  Hash& operator=(const Hash&) = delete;
  ~Hash() { BCryptDestroyHash(handle_); }
  BCRYPT_HASH_HANDLE get() const { return handle_; }

 private:
  BCRYPT_HASH_HANDLE handle_ = nullptr;
};

}  // namespace

Sha256Digest hmac_sha256(std::string_view key, std::string_view message) {
  // A provider handle may be used from several threads; hash objects are per call.
  static const Algorithm algorithm;
  Hash hash(algorithm.get(), key);
  while (!message.empty()) {
    const std::size_t piece = message.size() < ULONG_MAX ? message.size() : ULONG_MAX;
    const NTSTATUS s =
        BCryptHashData(hash.get(), reinterpret_cast<PUCHAR>(const_cast<char*>(message.data())),
                       static_cast<ULONG>(piece), 0);
    if (!ok(s)) fail("BCryptHashData", s);
    message.remove_prefix(piece);
  }
  Sha256Digest mac{};
  const NTSTATUS s = BCryptFinishHash(hash.get(), mac.data(), static_cast<ULONG>(mac.size()), 0);
  if (!ok(s)) fail("BCryptFinishHash", s);
  return mac;
}

}  // namespace velmora
