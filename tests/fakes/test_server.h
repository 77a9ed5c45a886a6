#pragma once
/// @file A scriptable local HTTP/HTTPS server for tests (cpp-httplib, in the test process).
///
/// It listens on 127.0.0.1 on a free port, records every request it receives and answers each
/// from a script keyed by path prefix. Typical use:
///
///     TestServer service;                               // plain HTTP
///     serve_accepting_service(service);                 // fresh challenge ids, events accepted
///     service.on("/api/events/", respond(401));   // ...or script one path
///     DeliveryOptions opt; opt.servers = {service.base(), ...};
///     ... run the code under test ...
///     EXPECT_EQ(service.exchanges().size(), 3u);
///
///     TestServer secure(TestServer::Tls::on);           // HTTPS, certificate from test_pki()
///     opt.http.ca_file = test_pki().ca_file;
///
/// Starting a server starts threads: tests that use one carry the ctest label "threaded".
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fakes/test_pki.h"

namespace velmora::testing {

/// One request as the server received it.
struct Exchange {
  std::string method;
  std::string path;   ///< as sent, still percent-encoded
  std::string query;  ///< the text after "?", still percent-encoded; "" when none
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  /// First value of a header, name compared without case; "" when absent.
  std::string header(std::string_view name) const;
  bool has_header(std::string_view name) const;
};

/// How the server answers one request.
struct Reply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::string location;  ///< sent as the Location header when set (use with a 3xx status)
  double delay_s = 0;    ///< wait this long before answering
  /// Never answer: the request is read and then held until the server is destroyed. Each held
  /// request occupies one of the server's 8 worker threads, so hold only a few per server.
  bool hang = false;
  double drip_s = 0;  ///< send the headers, then `body` one byte every drip_s seconds
};

/// Shorthands: a status with a body, and a redirect to `location`.
Reply respond(int status, std::string body = {});
Reply redirect(int status, std::string location);

using Responder = std::function<Reply(const Exchange&)>;

class TestServer {
 public:
  enum class Tls { off, on };
  /// Starts listening at once. With Tls::on it presents `cert` (default: issued by the test CA).
  explicit TestServer(Tls tls = Tls::off);
  TestServer(Tls tls, const TestCertificate& cert);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  /// "http://127.0.0.1:PORT/" or "https://127.0.0.1:PORT/".
  std::string base() const;
  int port() const;

  /// Scripts requests whose path starts with `path_prefix`; the longest matching prefix wins and
  /// a later script for the same prefix replaces the earlier one. Unscripted paths get 404.
  void on(const std::string& path_prefix, Reply reply);
  void on(const std::string& path_prefix, Responder responder);

  /// Every request received so far, in arrival order.
  std::vector<Exchange> exchanges() const;
  /// Only those whose path starts with `path_prefix`.
  std::vector<Exchange> exchanges(std::string_view path_prefix) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// A responder that answers {"id":"<prefix>-<n>"} with n = 1, 2, ... (thread-safe), so every
/// challenge id it issues is distinct.
Responder challenge_ids(std::string prefix = "challenge");

/// Scripts `server` as a service that accepts everything: fresh challenge ids on
/// "/api/challenge/", 200 on "/api/events/" and "/api/end/".
void serve_accepting_service(TestServer& server, std::string id_prefix = "challenge");

/// A socket on 127.0.0.1 that listens but never accepts: the kernel completes TCP connections
/// (up to its backlog) and nothing is ever read or answered, neither HTTP nor a TLS handshake.
/// Needs no thread.
class SilentListener {
 public:
  SilentListener();
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  int port() const { return port_; }
  /// "<scheme>://127.0.0.1:PORT/"
  std::string base(const std::string& scheme = "http") const;

 private:
  int fd_ = -1;
  int port_ = 0;
};

/// A port on 127.0.0.1 where nothing listens, so a connection is refused at once.
int closed_port();

/// A port on 127.0.0.1 that is bound but never listens: every connection to it is refused at once,
/// and no other program can take it while the holder lives (unlike closed_port()).
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

/// A plain TCP connection to 127.0.0.1:`port`, for bytes that no HTTP client would send: odd
/// headers, or a request that trickles in. Needs no thread.
class RawConnection {
 public:
  explicit RawConnection(int port);  ///< throws when it cannot connect
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;
  /// False once the peer no longer takes bytes (it closed or reset the connection).
  bool send(std::string_view bytes);
  /// Everything received until the peer closes; nullopt when it is still open after `timeout`.
  std::optional<std::string> read_until_closed(std::chrono::milliseconds timeout);

 private:
  int fd_ = -1;
};

}  // namespace velmora::testing
