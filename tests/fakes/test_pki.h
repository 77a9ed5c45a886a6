#pragma once
/// @file Certificates for HTTPS test servers, made with OpenSSL when a test first asks for them.
/// Nothing is committed: every run makes a fresh CA and keys in a temporary folder, removed at
/// exit.
#include <string>

namespace velmora::testing {

struct TestCertificate {
  std::string cert_file;  ///< PEM certificate
  std::string key_file;   ///< PEM private key
  std::string pin;  ///< its key's pin as libcurl takes it: "sha256//" + base64 SHA-256 of SPKI
};

struct TestPki {
  std::string ca_file;     ///< PEM trust store holding the test CA: pass as HttpSettings::ca_file
  TestCertificate server;  ///< for 127.0.0.1 and localhost, issued by the test CA
  TestCertificate untrusted;   ///< the same names, self-signed: no trust store vouches for it
  TestCertificate wrong_name;  ///< issued by the test CA, but for "wrong-name.invalid" only
  /// For 127.0.0.1 and localhost, issued by a second CA: a filter's certificate from an authority
  /// that someone added to the client's trust store.
  TestCertificate filter;
  std::string both_ca_file;  ///< PEM trust store holding the test CA and the filter's CA
};

/// The process-wide test PKI, made on first use (thread-safe).
const TestPki& test_pki();

}  // namespace velmora::testing
