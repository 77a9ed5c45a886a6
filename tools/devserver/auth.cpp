#include "auth.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <stdexcept>

namespace velmora::devserver {
namespace {

using Digest = std::array<unsigned char, 32>;

std::string to_hex(const unsigned char* data, std::size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(kDigits[data[i] >> 4]);
    out.push_back(kDigits[data[i] & 0x0f]);
  }
  return out;
}

Digest sha256(std::string_view s) {
  Digest d{};
  unsigned int len = 0;
  if (EVP_Digest(s.data(), s.size(), d.data(), &len, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  return d;
}

}  // namespace

std::string random_hex(std::size_t bytes) {
  std::vector<unsigned char> buf(bytes);
  if (RAND_bytes(buf.data(), static_cast<int>(buf.size())) != 1) {
    throw std::runtime_error("random generator failed");
  }
  return to_hex(buf.data(), buf.size());
}

std::string hmac_sha256_hex(std::string_view key, std::string_view data) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  const auto* msg = reinterpret_cast<const unsigned char*>(data.data());
  if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), msg, data.size(), mac, &len) ==
      nullptr) {
    throw std::runtime_error("HMAC failed");
  }
  return to_hex(mac, len);
}

bool equal_secret(std::string_view a, std::string_view b) {
  const Digest da = sha256(a);
  const Digest db = sha256(b);
  return CRYPTO_memcmp(da.data(), db.data(), da.size()) == 0;
}

void SessionTable::add(const std::string& sid, const std::string& token) {
  if (sid.empty() || token.empty()) throw std::invalid_argument("empty session id or token");
  if (!tokens_.emplace(sid, token).second) {
    throw std::invalid_argument("session given twice: " + sid);
  }
}

bool SessionTable::known(const std::string& sid) const { return tokens_.contains(sid); }

bool SessionTable::token_ok(const std::string& sid, std::string_view token) const {
  const auto it = tokens_.find(sid);
  return it != tokens_.end() && equal_secret(it->second, token);
}

bool SessionTable::signature_ok(const std::string& sid, std::string_view body,
                                std::string_view signature_hex) const {
  const auto it = tokens_.find(sid);
  if (it == tokens_.end()) return false;
  // The agent writes lower-case hex; anything else is not its signature.
  return equal_secret(hmac_sha256_hex(it->second, body), signature_hex);
}

std::vector<std::string> SessionTable::ids() const {
  std::vector<std::string> out;
  for (const auto& [sid, token] : tokens_) out.push_back(sid);
  return out;
}

ChallengeBook::ChallengeBook(std::function<double()> monotonic, double ttl_s, std::size_t max_open)
    : monotonic_(std::move(monotonic)),
      ttl_s_(ttl_s),
      max_open_(std::max<std::size_t>(1, max_open)) {}

std::string ChallengeBook::issue(const std::string& sid) {
  std::string id = random_hex(16);
  const double now = monotonic_();
  std::lock_guard lock(mutex_);
  make_room(now);
  open_[id] = Entry{sid, now + ttl_s_};
  return id;
}

// Keeps the book bounded however many ids a client asks for: expired ids go first, then the ids
// closest to expiry.
void ChallengeBook::make_room(double now) {
  if (open_.size() < max_open_) return;
  std::erase_if(open_, [now](const auto& kv) { return kv.second.expires <= now; });
  while (open_.size() >= max_open_) {
    const auto oldest = std::min_element(
        open_.begin(), open_.end(),
        [](const auto& x, const auto& y) { return x.second.expires < y.second.expires; });
    open_.erase(oldest);
  }
}

ChallengeBook::Redeem ChallengeBook::redeem(const std::string& sid, const std::string& id) {
  const double now = monotonic_();
  std::lock_guard lock(mutex_);
  const auto it = open_.find(id);
  if (it == open_.end()) return Redeem::unknown;
  if (it->second.sid != sid) return Redeem::other_session;
  const bool expired = it->second.expires <= now;
  open_.erase(it);
  return expired ? Redeem::expired : Redeem::ok;
}

std::size_t ChallengeBook::open_count() const {
  std::lock_guard lock(mutex_);
  return open_.size();
}

}  // namespace velmora::devserver
