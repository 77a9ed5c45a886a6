#pragma once
/// @file Code-signing identity of a running process, read from the signature without validating
/// it: full validation hashes the whole bundle, far too slow for a watch loop.
#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

/// What a process's signature says about who made it. An ad hoc signature names any identifier
/// its maker likes and carries no certificate, so it proves nothing about the vendor.
struct CodeSignature {
  /// The signing certificate's Team ID; "" when there is none. Windows has no Team IDs: there it
  /// is the subject name of the Authenticode signer's certificate (the publisher that Windows
  /// shows), from a signature that verified.
  std::string team_id;
  std::string signing_id;  ///< the signing identifier sealed into the signature
  bool ad_hoc = false;     ///< signed without a certificate
  bool operator==(const CodeSignature&) const = default;
};

/// The signature of the process `pid` as it is now. Unsigned code gives a CodeSignature with
/// every member empty (no identifier, no Team ID, ad_hoc false); nullopt when the process is gone
/// or its signature cannot be read (macOS: Security framework; Windows: WinVerifyTrust on the
/// process's image file, without network access; Linux: always nullopt).
/// Safe to call from any thread.
std::optional<CodeSignature> read_code_signature(std::int64_t pid);

/// The flag of the code-signature flags (kSecCodeInfoFlags) that marks an ad hoc signature, one
/// sealed without a signing identity (Security: SecCodeSignatureFlags, kSecCodeSignatureAdhoc).
inline constexpr std::uint32_t kCodeSignatureAdhocFlag = 0x0002;

/// What the signing information of one process holds, as read from the OS.
struct SigningInfo {
  std::string identifier;              ///< "" when absent: unsigned code
  std::string team_id;                 ///< "" when absent
  std::optional<std::uint32_t> flags;  ///< the signature's flags; nullopt when not given
  bool has_certificates = false;       ///< a non-empty certificate chain came with it
};

/// The signature that `info` describes. Unsigned code (no identifier) gives an empty one. Ad hoc
/// is what the signature's flags say; only where the flags are missing does a missing
/// certificate chain stand in for them.
CodeSignature signature_from_signing_info(const SigningInfo& info);

/// Whether reading a signature reads the executable where the system guards files with a consent
/// prompt (macOS's folder privacy). Windows asks nobody.
inline constexpr bool kSignatureReadsMayPrompt =
#if defined(_WIN32)
    false;
#else
    true;
#endif

}  // namespace velmora
