#include "platform/wire_environment.h"

#include <array>
#include <string>

#if !defined(_WIN32)
#include <stdlib.h>  // unsetenv
#endif

namespace velmora {
namespace {

constexpr auto kVariables = std::to_array<std::string_view>(
    {// TLS secrets: libcurl (OpenSSL, GnuTLS, wolfSSL and rustls back ends) opens it at its global
     // initialisation and appends every session key.
     "SSLKEYLOGFILE",
     // OpenSSL: a configuration file can load providers and engines (code inside the agent) and
     // change protocol versions and ciphers.
     "OPENSSL_CONF", "OPENSSL_CONF_INCLUDE", "OPENSSL_MODULES", "OPENSSL_ENGINES",
     // OpenSSL's default trust-store paths.
     "SSL_CERT_FILE", "SSL_CERT_DIR",
     // libcurl built with several TLS back ends picks one by this name.
     "CURL_SSL_BACKEND",
     // libcurl's proxy variables. The HTTP client sets no proxy on every request already; they go
     // as well, so that nothing that starts a connection some other way can read them.
     "http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy",
     "NO_PROXY"});

// Not thread safe, which is why scrub_wire_environment runs before any other thread.
void unset(const std::string& name) {
#if defined(_WIN32)
  _putenv_s(name.c_str(), "");  // an empty value removes the variable
#else
  ::unsetenv(name.c_str());  // NOLINT(concurrency-mt-unsafe)
#endif
}

}  // namespace

std::span<const std::string_view> wire_environment_variables() { return kVariables; }

void scrub_wire_environment() {
  for (std::string_view name : kVariables) unset(std::string(name));
}

}  // namespace velmora
