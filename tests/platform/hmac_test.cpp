// HMAC-SHA256 from whichever library the platform uses (OpenSSL, or CNG on Windows): the digests
// of RFC 4231 and edge inputs, the same on every platform.
#include "platform/hmac_sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

std::string hex(const Sha256Digest& d) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char b : d) {
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  }
  return out;
}

TEST(HmacSha256, KnownDigests) {
  const struct {
    const char* what;
    std::string key, message, want;
  } cases[] = {
      {"empty key and message", "", "",
       "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
      {"RFC 4231 case 1", std::string(20, '\x0b'), "Hi There",
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"RFC 4231 case 2", "Jefe", "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {"RFC 4231 case 6: a key longer than the block", std::string(131, '\xaa'),
       "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {"UTF-8 key, 1 MiB message",
       "s\xC3\xA9"
       "cret\xE2\x98\x83",
       std::string(1 << 20, 'a'),
       "0f5b94b0c4b291566fa826d6e2a0e869ce61d33fef23863484ea1b4753a2cbee"},
  };
  for (const auto& c : cases) EXPECT_EQ(hex(hmac_sha256(c.key, c.message)), c.want) << c.what;
}

}  // namespace
}  // namespace velmora
