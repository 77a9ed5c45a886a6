// A TLS filter between the agent and the service, the way an intercepting proxy with a certificate
// from a CA the candidate added to their trust store works: it holds the Token the candidate typed,
// so it can change what it likes and sign again. Pinning the service's key is the agent's only
// defence; these tests run the filter for real on loopback.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "fakes/notes_records.h"
#include "fakes/test_server.h"
#include "reporting/delivery.h"
#include "reporting/encode.h"
#include "reporting/events.h"

namespace velmora {
namespace {

using testing::Exchange;
using testing::Reply;
using testing::test_pki;
using testing::TestServer;

const std::string kSid = "S-filter";
const std::string kToken = "tok-typed-by-the-candidate";

// The request path and query of `e`, below the server's base.
std::string target(const Exchange& e) {
  return e.path.substr(1) + (e.query.empty() ? "" : "?" + e.query);
}

// Passes every request on to `upstream`, except that it empties the window list of each
// snapshot, swallows each NEW (answering 200 itself), and signs what it changed again with the
// Token.
class Filter {
 public:
  explicit Filter(const TestServer& upstream) : upstream_(upstream.base()) {
    server_.on("/", [this](const Exchange& e) { return pass_on(e); });
  }
  std::string base() const { return server_.base(); }
  std::vector<Exchange> seen() const { return server_.exchanges(); }

 private:
  Reply pass_on(const Exchange& e) const {
    HttpRequest req;
    req.url = upstream_ + target(e);
    req.want_body = true;
    std::string body = e.body;
    for (const char* name : {"Content-Type", "Authorization", "X-Challenge-Id"}) {
      if (e.has_header(name)) req.headers.push_back({name, e.header(name)});
    }
    if (e.path.starts_with("/api/events/")) {
      Json event = Json::parse(body);
      if (event["type"] == "NEW") return testing::respond(200);
      if (event["type"] == "SNAPSHOT") event["windows"] = Json::array();
      body = e.query.empty() ? encode_compact(event) : encode_spaced(event);
      if (e.has_header("X-Signature"))
        req.headers.push_back({"X-Signature", _hmac_sig(kToken, body)});
    }
    req.body = body;
    HttpSettings trust;
    trust.ca_file = test_pki().ca_file;
    const HttpResult r = http_post(req, trust);
    if (!r.ok()) return testing::respond(502);
    return testing::respond(static_cast<int>(r.status), r.body);
  }

  std::string upstream_;
  TestServer server_{TestServer::Tls::on, test_pki().filter};
};

TEST(TlsFilter, WithoutAPinTheFilterRewritesASignedStream) {
  TestServer service(TestServer::Tls::on);
  testing::serve_accepting_service(service);
  Filter filter(service);
  DeliveryOptions opt;
  opt.servers = {filter.base()};
  opt.http.ca_file = test_pki().both_ca_file;  // the filter's CA is trusted, as the candidate set
  opt.event_timeout_s = 3.0;

  ASSERT_TRUE(_post_event(filter.base(), kSid, kToken,
                          make_new(1, 1.0, testing::notes_current_record()), opt));
  ASSERT_TRUE(_post_event(filter.base(), kSid, kToken,
                          make_snapshot(2, 2.0, {testing::notes_current_record()}), opt));
  const auto stored = service.exchanges("/api/events/");
  ASSERT_EQ(stored.size(), 1u);  // the NEW never arrived
  EXPECT_EQ(stored[0].body, R"({"type":"SNAPSHOT","seq":2,"ts":2.0,"windows":[]})");
  EXPECT_EQ(stored[0].header("X-Signature"), _hmac_sig(kToken, stored[0].body));
}

// Every request of a delivery and of the end of a session, in both forms: with the service's key
// pinned none of them reaches the filter; pinned to the filter's own key (alone, or as the second
// pin of two) they pass, so the key is really compared; with no pin they pass as before.
TEST(TlsFilter, PinDecidesForEveryRequest) {
  TestServer service(TestServer::Tls::on);
  service.on("/api/challenge/", testing::challenge_ids());
  // The signed form refused and the legacy form accepted, so that every kind of request is sent.
  const auto legacy_only = [](int refusal) {
    return
        [refusal](const Exchange& e) { return testing::respond(e.query.empty() ? refusal : 200); };
  };
  service.on("/api/events/", legacy_only(401));
  service.on("/api/end/", legacy_only(404));
  const Json events[] = {make_heartbeat(1, 1.0),
                         make_snapshot(2, 2.0, {testing::notes_current_record()})};
  const struct {
    const char* name;
    std::string pins;
    bool passes;
  } cases[] = {
      {"no pin", "", true},
      {"the service's key", test_pki().server.pin, false},
      {"another key", test_pki().untrusted.pin, false},
      {"the filter's key", test_pki().filter.pin, true},
      {"two pins, the filter's second", test_pki().server.pin + ";" + test_pki().filter.pin, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Filter filter(service);
    std::vector<std::string> reasons;
    DeliveryOptions opt;
    opt.servers = {filter.base()};
    opt.http.ca_file = test_pki().both_ca_file;
    opt.http.pinned_keys = c.pins;
    opt.event_timeout_s = 3.0;
    opt.end_timeout_s = 3.0;
    opt.diagnose = [&reasons](std::string_view line) { reasons.emplace_back(line); };

    for (const Json& event : events) {
      const PostResult r = post_event_result(filter.base(), kSid, kToken, event, opt);
      EXPECT_EQ(r.delivered, c.passes) << ::testing::PrintToString(reasons);
      EXPECT_EQ(r.answered, c.passes);
    }
    EXPECT_EQ(_end_session(filter.base(), kSid, kToken, opt), c.passes);
    const std::size_t per_event = 3;  // challenge, signed event, legacy event
    const std::size_t end = 2;        // end request, legacy end request
    EXPECT_EQ(filter.seen().size(), c.passes ? 2 * per_event + end : 0u);
    if (!c.passes) {
      ASSERT_FALSE(reasons.empty());
      for (const auto& line : reasons) {
        EXPECT_NE(line.find("the server's key is not one of the pinned keys"), std::string::npos)
            << line;
      }
    }
  }
}

TEST(TlsFilter, PinnedServiceIsReachedDirectly) {
  TestServer service(TestServer::Tls::on);
  testing::serve_accepting_service(service);
  DeliveryOptions opt;
  opt.servers = {service.base()};
  opt.http.ca_file = test_pki().both_ca_file;
  opt.http.pinned_keys = test_pki().filter.pin + ";" + test_pki().server.pin;
  opt.event_timeout_s = 3.0;
  EXPECT_TRUE(_post_event(service.base(), kSid, kToken, make_heartbeat(1, 1.0), opt));
  EXPECT_EQ(service.exchanges().size(), 2u);
}

}  // namespace
}  // namespace velmora
