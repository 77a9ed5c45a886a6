#include "fakes/test_pki.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace velmora::testing {
namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct X509Free {
  void operator()(X509* c) const { X509_free(c); }
};
struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test PKI: ") + what);
}

PkeyPtr new_key() {
  PkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  check(key != nullptr, "key generation");
  return key;
}

void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  check(ext != nullptr && X509_add_ext(cert, ext, -1) == 1, "extension");
  X509_EXTENSION_free(ext);
}

// A v3 certificate for `subject_key`, valid from an hour ago for two days, not yet signed. A null
// issuer makes it self-issued.
X509Ptr new_cert(const char* common_name, EVP_PKEY* subject_key, X509* issuer, long serial) {
  X509Ptr cert(X509_new());
  check(cert != nullptr, "certificate");
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 2L * 24 * 3600);
  X509_set_pubkey(cert.get(), subject_key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
  X509* signer = issuer ? issuer : cert.get();
  add_ext(cert.get(), signer, NID_subject_key_identifier, "hash");
  return cert;
}

void make_ca(X509* cert) {
  add_ext(cert, cert, NID_basic_constraints, "critical,CA:TRUE");
  add_ext(cert, cert, NID_key_usage, "critical,keyCertSign,cRLSign");
}

void make_server(X509* cert, X509* issuer, const char* names = "IP:127.0.0.1,DNS:localhost") {
  add_ext(cert, issuer, NID_basic_constraints, "critical,CA:FALSE");
  add_ext(cert, issuer, NID_ext_key_usage, "serverAuth");
  add_ext(cert, issuer, NID_subject_alt_name, names);
  if (cert != issuer) add_ext(cert, issuer, NID_authority_key_identifier, "keyid:always");
}

void sign(X509* cert, EVP_PKEY* key) { check(X509_sign(cert, key, EVP_sha256()) > 0, "signing"); }

void write_cert(const std::string& path, X509* cert) {
  std::unique_ptr<BIO, BioFree> out(BIO_new_file(path.c_str(), "w"));
  check(out && PEM_write_bio_X509(out.get(), cert) == 1, "writing a certificate");
}

void write_key(const std::string& path, EVP_PKEY* key) {
  std::unique_ptr<BIO, BioFree> out(BIO_new_file(path.c_str(), "w"));
  check(out && PEM_write_bio_PrivateKey(out.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "writing a key");
}

// libcurl's pin form of a key: "sha256//" and the base64 of the SHA-256 of its DER
// SubjectPublicKeyInfo.
std::string pin_of(EVP_PKEY* key) {
  unsigned char* der = nullptr;
  const int len = i2d_PUBKEY(key, &der);
  check(len > 0, "public key encoding");
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(der, static_cast<std::size_t>(len), digest.data());
  OPENSSL_free(der);
  std::array<unsigned char, 4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1> text{};
  const int n = EVP_EncodeBlock(text.data(), digest.data(), static_cast<int>(digest.size()));
  return "sha256//" +
         std::string(reinterpret_cast<const char*>(text.data()), static_cast<std::size_t>(n));
}

class PkiFolder {
 public:
  PkiFolder() {
    dir_ =
        std::filesystem::temp_directory_path() / ("velmora-test-pki-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    make();
  }
  ~PkiFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  const TestPki& pki() const { return pki_; }

 private:
  std::string path(const char* name) const { return (dir_ / name).string(); }

  void make() {
    const PkeyPtr ca_key = new_key();
    const X509Ptr ca = new_cert("Velmora Test CA", ca_key.get(), nullptr, 1);
    make_ca(ca.get());
    sign(ca.get(), ca_key.get());

    const PkeyPtr server_key = new_key();
    const X509Ptr server = new_cert("127.0.0.1", server_key.get(), ca.get(), 2);
    make_server(server.get(), ca.get());
    sign(server.get(), ca_key.get());

    // Self-signed but otherwise a proper server certificate, so only trust is missing.
    const PkeyPtr rogue_key = new_key();
    const X509Ptr rogue = new_cert("127.0.0.1", rogue_key.get(), nullptr, 3);
    make_server(rogue.get(), rogue.get());
    sign(rogue.get(), rogue_key.get());

    const PkeyPtr misnamed_key = new_key();
    const X509Ptr misnamed = new_cert("wrong-name.invalid", misnamed_key.get(), ca.get(), 4);
    make_server(misnamed.get(), ca.get(), "DNS:wrong-name.invalid");
    sign(misnamed.get(), ca_key.get());

    pki_.ca_file = path("ca.pem");
    pki_.server = {path("server.pem"), path("server.key"), pin_of(server_key.get())};
    pki_.untrusted = {path("untrusted.pem"), path("untrusted.key"), pin_of(rogue_key.get())};
    write_cert(pki_.ca_file, ca.get());
    write_cert(pki_.server.cert_file, server.get());
    write_key(pki_.server.key_file, server_key.get());
    write_cert(pki_.untrusted.cert_file, rogue.get());
    write_key(pki_.untrusted.key_file, rogue_key.get());
    pki_.wrong_name = {path("wrong-name.pem"), path("wrong-name.key"), pin_of(misnamed_key.get())};
    write_cert(pki_.wrong_name.cert_file, misnamed.get());
    write_key(pki_.wrong_name.key_file, misnamed_key.get());

    const PkeyPtr filter_ca_key = new_key();
    const X509Ptr filter_ca = new_cert("Filter CA", filter_ca_key.get(), nullptr, 5);
    make_ca(filter_ca.get());
    sign(filter_ca.get(), filter_ca_key.get());
    const PkeyPtr filter_key = new_key();
    const X509Ptr filter = new_cert("127.0.0.1", filter_key.get(), filter_ca.get(), 6);
    make_server(filter.get(), filter_ca.get());
    sign(filter.get(), filter_ca_key.get());
    pki_.filter = {path("filter.pem"), path("filter.key"), pin_of(filter_key.get())};
    write_cert(pki_.filter.cert_file, filter.get());
    write_key(pki_.filter.key_file, filter_key.get());
    pki_.both_ca_file = path("both-ca.pem");
    {
      std::unique_ptr<BIO, BioFree> out(BIO_new_file(pki_.both_ca_file.c_str(), "w"));
      check(out && PEM_write_bio_X509(out.get(), ca.get()) == 1 &&
                PEM_write_bio_X509(out.get(), filter_ca.get()) == 1,
            "writing a trust store");
    }
  }

  std::filesystem::path dir_;
  TestPki pki_;
};

}  // namespace

const TestPki& test_pki() {
  static const PkiFolder folder;
  return folder.pki();
}

}  // namespace velmora::testing
