// A service that answers the challenge request with something hostile: far too much, far too
// slowly, nested far too deep, or a redirect somewhere it should not lead. The challenge fails,
// the legacy event follows, and nothing hangs, crashes or grows without bound.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "fakes/test_server.h"
#include "reporting/delivery.h"
#include "reporting/events.h"

namespace velmora {
namespace {

using testing::Exchange;
using testing::redirect;
using testing::Reply;
using testing::respond;
using testing::serve_accepting_service;
using testing::TestServer;

const std::string kSid = "sess-1";
const std::string kToken = "tok-SECRET-7f3a";

std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

DeliveryOptions only(const TestServer& server, double timeout_s = 2.0) {
  DeliveryOptions opt;
  opt.servers = {server.base()};
  opt.event_timeout_s = timeout_s;
  return opt;
}

// Delivers one heartbeat to `server` alone: the form in which the last event arrived.
enum class Form { signed_form, legacy_form, none };
Form deliver(TestServer& server, double timeout_s = 2.0) {
  server.on("/api/events/", respond(200));
  EXPECT_TRUE(
      _post_event(server.base(), kSid, kToken, make_heartbeat(1, 1.0), only(server, timeout_s)));
  const auto events = server.exchanges("/api/events/");
  if (events.empty()) return Form::none;
  return events.back().has_header("X-Signature") ? Form::signed_form : Form::legacy_form;
}

TEST(ChallengeReply, ParsedWithoutRecursion) {
  // Far past what the body cap lets through, to show the reader itself holds.
  EXPECT_FALSE(parse_challenge_reply(nested(1'000'000)).has_value());
  EXPECT_FALSE(parse_challenge_reply(std::string(1'000'000, '{')).has_value());
  const auto id = parse_challenge_reply(R"({"deep":)" + nested(1'000'000) + R"(,"id":"ok"})");
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(id->id, "ok");
  EXPECT_FALSE(parse_challenge_reply(R"({"id":)" + nested(100'000) + "}").has_value());
}

TEST(ChallengeReply, HugeAndDeepReplies) {
  const std::size_t cap = HttpSettings{}.max_body;
  const struct {
    const char* name;
    std::string body;
    Form form;
  } cases[] = {
      {"16 MB of padding", R"({"id":"a","pad":")" + std::string(16u << 20, 'x') + "\"}",
       Form::legacy_form},
      {"one byte over the cap", R"({"id":"a","pad":")" + std::string(cap - 18, 'x') + "\"}",
       Form::legacy_form},
      {"exactly the cap", R"({"id":"a","pad":")" + std::string(cap - 19, 'x') + "\"}",
       Form::signed_form},
      {"100k brackets", nested(100'000), Form::legacy_form},
      {"brackets up to the cap", nested(cap / 2), Form::legacy_form},
      {"deep member beside the id", R"({"id":"a","x":)" + nested(cap / 2 - 20) + "}",
       Form::signed_form},
      {"deep id", R"({"id":)" + nested(cap / 2 - 10) + "}", Form::legacy_form},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestServer server;
    server.on("/api/challenge/", respond(200, c.body));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(deliver(server), c.form);
    EXPECT_LT(seconds_since(start), 10.0);
  }
}

// One byte every 0.2 s keeps every wait for data shorter than its 0.5 s limit; without a bound on
// the whole exchange the 400-byte reply would hold the delivery for 80 s. The exchange ends at
// the connect limit plus four waits (2.5 s here), and the legacy event follows.
TEST(ChallengeReply, DripFeedEndsAtTheExchangeLimit) {
  TestServer server;
  Reply drip = respond(200, R"({"id":"a","pad":")" + std::string(380, 'x') + "\"}");
  drip.drip_s = 0.2;
  server.on("/api/challenge/", drip);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(deliver(server, 0.5), Form::legacy_form);
  const double took = seconds_since(start);
  EXPECT_GE(took, 2.4);
  EXPECT_LT(took, 6.0);

  // The same through the client: a time-out, and it names the overall limit.
  HttpRequest req;
  req.url = server.base() + "api/challenge/x";
  req.want_body = true;
  req.connect_timeout_s = 0.5;
  req.wait_timeout_s = 0.5;
  const HttpResult r = http_post(req, {});
  EXPECT_EQ(r.error, HttpError::timeout);
  EXPECT_NE(r.detail.find("overall"), std::string::npos) << r.detail;
}

// Nothing of the token may appear in any request a server other than the service received.
void expect_no_token(const std::vector<Exchange>& exchanges) {
  for (const auto& e : exchanges) {
    SCOPED_TRACE(e.path);
    EXPECT_EQ(e.path.find(kToken), std::string::npos);
    EXPECT_EQ(e.query.find(kToken), std::string::npos);
    EXPECT_EQ(e.body.find(kToken), std::string::npos);
    for (const auto& [name, value] : e.headers) {
      EXPECT_EQ(value.find(kToken), std::string::npos) << name;
    }
  }
}

TEST(ChallengeReply, RedirectsToOtherSchemesFail) {
  for (const char* target :
       {"file:///etc/passwd", "ftp://127.0.0.1/id", "gopher://127.0.0.1/", "dict://127.0.0.1:2628/",
        "data:application/json,{\"id\":\"x\"}", "javascript:alert(1)", "http://[::1", ""}) {
    SCOPED_TRACE(target);
    TestServer server;
    server.on("/api/challenge/", redirect(302, target));
    EXPECT_EQ(deliver(server), Form::legacy_form);
  }
}

// A redirect to another allowed origin is followed without the credentials: no bearer token, no
// challenge id, nothing of the token anywhere. The challenge request as a plain URL, scheme-
// relative, and with user-info that names the service, and the signed event itself; a host that
// the list names differently ("localhost") is not followed at all.
TEST(ChallengeReply, RedirectToAnotherOriginCarriesNoCredential) {
  TestServer service;
  TestServer elsewhere;
  elsewhere.on("/", respond(200, R"({"id":"from-elsewhere"})"));
  const std::string port = std::to_string(elsewhere.port());
  const std::string service_host = "127.0.0.1:" + std::to_string(service.port());
  const struct {
    const char* redirected;
    std::string target;
    bool followed;
    const char* body;  // of the request that landed elsewhere
  } cases[] = {
      {"/api/challenge/", elsewhere.base() + "c", true, ""},
      {"/api/challenge/", "//127.0.0.1:" + port + "/c", true, ""},
      {"/api/challenge/", "http://" + service_host + "@127.0.0.1:" + port + "/c", true, ""},
      {"/api/challenge/", "http://localhost:" + port + "/c", false, ""},
      {"/api/events/", elsewhere.base() + "collect", true,
       R"({"type":"HEARTBEAT","seq":1,"ts":1.0})"},
  };
  DeliveryOptions opt;
  opt.servers = {service.base(), elsewhere.base()};
  opt.event_timeout_s = 2.0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    serve_accepting_service(service);
    service.on(c.redirected, redirect(308, c.target));
    const std::size_t before = elsewhere.exchanges().size();
    EXPECT_TRUE(_post_event(service.base(), kSid, kToken, make_heartbeat(1, 1.0), opt));
    const auto all = elsewhere.exchanges();
    const std::vector<Exchange> landed(all.begin() + static_cast<std::ptrdiff_t>(before),
                                       all.end());
    ASSERT_EQ(landed.size(), c.followed ? 1u : 0u);
    expect_no_token(landed);
    for (const auto& e : landed) {
      EXPECT_EQ(e.body, c.body);
      // A user-info in the target is its own Basic credential, never the bearer token.
      EXPECT_EQ(e.header("Authorization").find("Bearer"), std::string::npos);
      EXPECT_FALSE(e.has_header("X-Challenge-Id"));
    }
  }
}

}  // namespace
}  // namespace velmora
