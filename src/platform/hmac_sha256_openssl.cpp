// HMAC-SHA256 with OpenSSL's one-shot HMAC() (macOS and Linux).
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <stdexcept>

#include "platform/hmac_sha256.h"

namespace velmora {

Sha256Digest hmac_sha256(std::string_view key, std::string_view message) {
  static const unsigned char kNoKey = 0;  // HMAC() wants a key pointer even for an empty key
  const void* key_data = key.empty() ? static_cast<const void*>(&kNoKey) : key.data();
  Sha256Digest mac{};
  unsigned int len = 0;
  if (HMAC(EVP_sha256(), key_data, static_cast<int>(key.size()),
           reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac.data(),
           &len) == nullptr ||
      len != mac.size()) {
    throw std::runtime_error("HMAC-SHA256 failed");
  }
  return mac;
}

}  // namespace velmora
