#pragma once
/// @file HMAC-SHA256, from the system's or the bundled crypto library: OpenSSL on macOS and Linux,
/// CNG (bcrypt) on Windows.
#include <array>
#include <string_view>

namespace velmora {

using Sha256Digest = std::array<unsigned char, 32>;

/// HMAC-SHA256 of `message` under `key` (either may be empty). Throws std::runtime_error when
/// the library fails. Safe from several threads at once.
Sha256Digest hmac_sha256(std::string_view key, std::string_view message);

}  // namespace velmora
