// The HTTP client against real local servers: time-outs, body cap, TLS trust, redirects and what
// travels with them.
#include "reporting/http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "fakes/test_server.h"

namespace velmora {
namespace {

using testing::closed_port;
using testing::redirect;
using testing::Reply;
using testing::respond;
using testing::SilentListener;
using testing::test_pki;
using testing::TestServer;

HttpRequest post_to(const std::string& url, double timeout_s = 2.0) {
  HttpRequest r;
  r.url = url;
  r.connect_timeout_s = timeout_s;
  r.wait_timeout_s = timeout_s;
  return r;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(HttpClient, SendsExactlyTheCallersHeadersAndBody) {
  TestServer server;
  server.on("/echo", respond(201, "reply"));
  HttpRequest req = post_to(server.base() + "echo?q=1");
  req.headers = {{"Authorization", "Bearer t"}};
  req.body = "{\"a\":1}";
  req.want_body = true;

  const HttpResult r = http_post(req, {});
  ASSERT_TRUE(r.ok()) << r.detail;
  EXPECT_EQ(r.status, 201);
  EXPECT_EQ(r.body, "reply");
  const auto seen = server.exchanges();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].path, "/echo");
  EXPECT_EQ(seen[0].query, "q=1");
  EXPECT_EQ(seen[0].body, "{\"a\":1}");
  EXPECT_EQ(seen[0].header("Authorization"), "Bearer t");
  // No form content type and no 100-continue handshake that the caller did not ask for.
  EXPECT_FALSE(seen[0].has_header("Content-Type"));
  EXPECT_FALSE(seen[0].has_header("Expect"));
}

TEST(HttpClient, StatusOnlyRequestIgnoresLargeBody) {
  TestServer server;
  server.on("/", respond(200, std::string(200 * 1024, 'x')));
  const HttpResult status_only = http_post(post_to(server.base()), {});
  ASSERT_TRUE(status_only.ok()) << status_only.detail;
  EXPECT_EQ(status_only.status, 200);

  HttpRequest wants = post_to(server.base());
  wants.want_body = true;
  EXPECT_EQ(http_post(wants, {}).error, HttpError::too_large);

  HttpSettings roomy;
  roomy.max_body = 200 * 1024;
  const HttpResult exact = http_post(wants, roomy);
  ASSERT_TRUE(exact.ok()) << exact.detail;
  EXPECT_EQ(exact.body.size(), 200u * 1024);
}

TEST(HttpClient, RefusesHeaderValuesWithLineBreaks) {
  TestServer server;
  server.on("/", respond(200));
  for (const std::string& bad :
       std::vector<std::string>{"a\r\nX-Injected: 1", "a\nb", std::string("a\0b", 3)}) {
    HttpRequest req = post_to(server.base());
    req.headers = {{"Authorization", bad}};
    EXPECT_FALSE(http_post(req, {}).ok());
  }
  EXPECT_TRUE(server.exchanges().empty());
}

TEST(HttpClient, ConnectionRefusedIsAConnectFailure) {
  const auto r = http_post(post_to("http://127.0.0.1:" + std::to_string(closed_port()) + "/"), {});
  EXPECT_EQ(r.error, HttpError::connect);
}

// A peer that completes TCP and then says nothing: over HTTP the request goes out and the wait
// for data runs out; over HTTPS the handshake never ends and the connect limit holds.
TEST(HttpClient, SilentPeerIsBounded) {
  SilentListener silent;
  for (const auto& [scheme, expected] :
       {std::pair{"http", HttpError::timeout}, std::pair{"https", HttpError::connect}}) {
    SCOPED_TRACE(scheme);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(http_post(post_to(silent.base(scheme), 0.3), {}).error, expected);
    const double waited = seconds_since(start);
    EXPECT_GE(waited, 0.25);
    EXPECT_LT(waited, 2.0);
  }
}

// The wait limit bounds each silence, not the whole exchange.
TEST(HttpClient, WaitForDataLimit) {
  TestServer server;
  Reply silent;
  silent.hang = true;
  server.on("/silent", silent);
  Reply slow = respond(200, "abcde");
  slow.drip_s = 0.15;  // 0.75 s in all, longer than the limit below, but no gap reaches it
  server.on("/drip", slow);
  Reply too_slow = respond(200, "abc");
  too_slow.drip_s = 1.0;
  server.on("/crawl", too_slow);
  Reply late = respond(200, "late");
  late.delay_s = 0.2;
  server.on("/late", late);

  const auto run = [&](const std::string& path) {
    HttpRequest req = post_to(server.base() + path, 0.5);
    req.want_body = true;
    return http_post(req, {});
  };
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(run("silent").error, HttpError::timeout);
  const double waited = seconds_since(start);
  EXPECT_GE(waited, 0.45);
  EXPECT_LT(waited, 2.0);

  const HttpResult dripped = run("drip");
  ASSERT_TRUE(dripped.ok()) << dripped.detail;
  EXPECT_EQ(dripped.body, "abcde");
  EXPECT_EQ(run("crawl").error, HttpError::timeout);
  EXPECT_EQ(run("late").body, "late");
}

TEST(HttpClient, TlsTrustsOnlyTheGivenStore) {
  TestServer trusted(TestServer::Tls::on);
  TestServer untrusted(TestServer::Tls::on, test_pki().untrusted);
  TestServer misnamed(TestServer::Tls::on, test_pki().wrong_name);
  trusted.on("/", respond(204));
  untrusted.on("/", respond(204));
  misnamed.on("/", respond(204));
  HttpSettings with_ca;
  with_ca.ca_file = test_pki().ca_file;

  const HttpResult ok = http_post(post_to(trusted.base()), with_ca);
  ASSERT_TRUE(ok.ok()) << ok.detail;
  EXPECT_EQ(ok.status, 204);
  EXPECT_EQ(http_post(post_to(untrusted.base()), with_ca).error, HttpError::tls);
  EXPECT_EQ(http_post(post_to(trusted.base()), {}).error, HttpError::tls);  // system store
  EXPECT_EQ(http_post(post_to(misnamed.base()), with_ca).error, HttpError::tls);
  EXPECT_TRUE(untrusted.exchanges().empty());
  EXPECT_TRUE(misnamed.exchanges().empty());
}

// With pins set, nothing goes out unpinned: not to a plain-HTTP server, and not on a redirect hop
// to an allowed origin whose key is not pinned (every hop is a new connection, checked again).
TEST(HttpClient, PinsHoldOnEveryHopAndRefusePlainHttp) {
  TestServer plain;
  TestServer pinned(TestServer::Tls::on);
  TestServer other_key(TestServer::Tls::on, test_pki().filter);
  plain.on("/", respond(204));
  other_key.on("/", respond(204));
  pinned.on("/here", respond(204));
  pinned.on("/away", redirect(307, other_key.base() + "landing"));
  HttpSettings settings;
  settings.ca_file = test_pki().both_ca_file;
  settings.pinned_keys = test_pki().server.pin;

  const HttpResult here = http_post(post_to(pinned.base() + "here"), settings);
  ASSERT_TRUE(here.ok()) << here.detail;
  EXPECT_EQ(here.status, 204);
  HttpRequest away = post_to(pinned.base() + "away");
  away.redirect_origins = {pinned.base(), other_key.base()};
  for (const HttpRequest& req : {post_to(plain.base()), post_to(other_key.base()), away}) {
    SCOPED_TRACE(req.url);
    const HttpResult r = http_post(req, settings);
    EXPECT_EQ(r.error, HttpError::tls);
    EXPECT_EQ(r.tls_cause, TlsCause::pin);
  }
  EXPECT_TRUE(plain.exchanges().empty());
  EXPECT_TRUE(other_key.exchanges().empty());
}

TEST(HttpClient, RedirectsKeepHeadersOnlyOnTheSameOrigin) {
  TestServer first;
  TestServer other;
  first.on("/same", redirect(307, "/moved"));
  first.on("/away", redirect(308, other.base() + "landing"));
  first.on("/moved", respond(200));
  other.on("/landing", respond(202));

  HttpRequest req = post_to(first.base() + "same");
  req.headers = {{"Content-Type", "application/json"},
                 {"Authorization", "Bearer secret"},
                 {"X-Challenge-Id", "c-1"}};
  req.body = "{}";
  req.redirect_origins = {first.base(), other.base() + "some/path/"};
  const HttpResult same = http_post(req, {});
  ASSERT_TRUE(same.ok()) << same.detail;
  EXPECT_EQ(same.status, 200);
  const auto moved = first.exchanges("/moved");
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].method, "POST");
  EXPECT_EQ(moved[0].body, "{}");
  EXPECT_EQ(moved[0].header("Authorization"), "Bearer secret");

  req.url = first.base() + "away";
  const HttpResult away = http_post(req, {});
  ASSERT_TRUE(away.ok()) << away.detail;
  EXPECT_EQ(away.status, 202);
  const auto landed = other.exchanges();
  ASSERT_EQ(landed.size(), 1u);
  EXPECT_EQ(landed[0].body, "{}");
  EXPECT_EQ(landed[0].header("Content-Type"), "application/json");
  EXPECT_FALSE(landed[0].has_header("Authorization"));
  EXPECT_FALSE(landed[0].has_header("X-Challenge-Id"));
}

// Only the scheme, host and port of an allowed URL count; anything else is not followed at all.
TEST(HttpClient, RedirectOnlyToAnAllowedOrigin) {
  TestServer origin;
  TestServer outsider;
  outsider.on("/", respond(200));
  origin.on("/out", redirect(302, outsider.base() + "collect"));
  origin.on("/scheme", redirect(307, "https://127.0.0.1:" + std::to_string(origin.port()) + "/x"));
  origin.on("/same", redirect(307, "/x"));
  origin.on("/x", respond(200));

  HttpRequest req = post_to(origin.base() + "out");
  req.body = "{\"title\":\"private\"}";
  req.redirect_origins = {origin.base()};
  EXPECT_EQ(http_post(req, {}).error, HttpError::redirect);
  req.url = origin.base() + "scheme";
  EXPECT_EQ(http_post(req, {}).error, HttpError::redirect);
  EXPECT_TRUE(outsider.exchanges().empty());

  req.url = origin.base() + "same";
  req.redirect_origins = {};  // none allowed, not even the request's own origin
  EXPECT_EQ(http_post(req, {}).error, HttpError::redirect);
  EXPECT_TRUE(origin.exchanges("/x").empty());
}

// 301, 302, 307 and 308 repeat the POST with its body; only 303 ends in a GET.
TEST(HttpClient, RedirectKeepsThePostExceptAfter303) {
  TestServer server;
  server.on("/target", respond(200));
  const struct {
    int status;
    const char* method;
    const char* body;
  } cases[] = {{301, "POST", "payload"},
               {302, "POST", "payload"},
               {303, "GET", ""},
               {307, "POST", "payload"},
               {308, "POST", "payload"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    const std::string path = "/from-" + std::to_string(c.status);
    server.on(path, redirect(c.status, "/target"));
    HttpRequest req = post_to(server.base() + path.substr(1));
    req.headers = {{"Content-Type", "application/json"}};
    req.body = "payload";
    req.redirect_origins = {server.base()};
    const std::size_t before = server.exchanges("/target").size();
    EXPECT_EQ(http_post(req, {}).status, 200);
    const auto target = server.exchanges("/target");
    ASSERT_EQ(target.size(), before + 1);
    EXPECT_EQ(target.back().method, c.method);
    EXPECT_EQ(target.back().body, c.body);
  }
}

TEST(HttpClient, RedirectEdges) {
  TestServer server;
  server.on("/target", respond(200));
  server.on("/loop", redirect(302, "/loop"));
  server.on("/ftp", redirect(302, "ftp://127.0.0.1/file"));
  server.on("/not-modified", redirect(304, "/target"));

  HttpRequest req = post_to(server.base() + "loop");
  req.redirect_origins = {server.base()};
  HttpSettings two;
  two.max_redirects = 2;
  EXPECT_EQ(http_post(req, two).error, HttpError::redirect);
  EXPECT_EQ(server.exchanges("/loop").size(), 3u);
  req.url = server.base() + "ftp";
  EXPECT_EQ(http_post(req, {}).error, HttpError::redirect);
  req.url = server.base() + "not-modified";
  EXPECT_EQ(http_post(req, {}).status, 304);  // not a redirect to follow
}

TEST(HttpClient, PercentEncoding) {
  EXPECT_EQ(percent_encode("AZaz09-._~"), "AZaz09-._~");
  EXPECT_EQ(percent_encode("a b/c?d#e"), "a%20b%2Fc%3Fd%23e");
  EXPECT_EQ(percent_encode("x&y+z=%"), "x%26y%2Bz%3D%25");
  EXPECT_EQ(percent_encode("\xC3\xA9"), "%C3%A9");
  EXPECT_EQ(percent_encode(""), "");
}

}  // namespace
}  // namespace velmora
