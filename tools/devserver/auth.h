#pragma once
// Who may talk to the development server: session tokens, one-use challenge ids and signatures.
// Secrets are only ever compared in constant time and never leave this module in clear.
#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::devserver {

// `bytes` random bytes from the OpenSSL generator, as lower-case hex. Throws when it fails.
std::string random_hex(std::size_t bytes);

// HMAC-SHA256 of `data` keyed by `key`, as 64 lower-case hex digits.
std::string hmac_sha256_hex(std::string_view key, std::string_view data);

// Constant-time equality of two secrets of any length: both are hashed first, so neither the
// position of the first difference nor the length leaks through timing.
bool equal_secret(std::string_view a, std::string_view b);

// What logs and pages show instead of a token.
inline constexpr std::string_view kMaskedSecret = "***";

class SessionTable {
 public:
  // Throws std::invalid_argument on an empty id or token, or an id given twice.
  void add(const std::string& sid, const std::string& token);
  bool known(const std::string& sid) const;
  bool token_ok(const std::string& sid, std::string_view token) const;
  // Whether `signature_hex` is the HMAC of `body` under the session's token.
  bool signature_ok(const std::string& sid, std::string_view body,
                    std::string_view signature_hex) const;
  std::vector<std::string> ids() const;

 private:
  std::map<std::string, std::string> tokens_;  // filled before serving, read-only afterwards
};

// One-use challenge ids, each bound to the session it was issued for and valid for a short time.
class ChallengeBook {
 public:
  enum class Redeem { ok, unknown, other_session, expired };

  ChallengeBook(std::function<double()> monotonic, double ttl_s, std::size_t max_open = 10000);
  std::string issue(const std::string& sid);
  // Consumes the id when it belongs to `sid`; an id of another session stays usable by its owner.
  Redeem redeem(const std::string& sid, const std::string& id);
  std::size_t open_count() const;

 private:
  struct Entry {
    std::string sid;
    double expires;
  };
  void make_room(double now);

  std::function<double()> monotonic_;
  double ttl_s_;
  std::size_t max_open_;
  mutable std::mutex mutex_;
  std::map<std::string, Entry> open_;
};

}  // namespace velmora::devserver
