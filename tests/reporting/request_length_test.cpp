// What a relay on the network path sees of the agent's requests when it cannot decrypt them: only
// their lengths. Every request that carries an event or the end of a session must have one length,
// so that the relay cannot pass heartbeats and cut the rest.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fakes/counting_relay.h"
#include "fakes/notes_records.h"
#include "fakes/test_server.h"
#include "reporting/delivery.h"
#include "reporting/events.h"

namespace velmora {
namespace {

using testing::CountingRelay;
using testing::Exchange;
using testing::test_pki;
using testing::TestServer;

const std::string kSid = "S-relay";
const std::string kToken = "tok-relay";

// A service behind a relay. `signed_ok`: the signed form is accepted; otherwise it is refused and
// the legacy form accepted. End requests: the bearer form refused, the legacy form accepted.
struct RelayedService {
  explicit RelayedService(TestServer::Tls tls) : service(tls), relay(service.port()) {
    service.on("/api/challenge/", testing::challenge_ids());
    service.on("/api/events/", [this](const Exchange& e) {
      return testing::respond(e.query.empty() && !signed_ok ? 401 : 200);
    });
    service.on("/api/end/",
               [](const Exchange& e) { return testing::respond(e.query.empty() ? 404 : 200); });
    opt.servers = {relay.base(tls == TestServer::Tls::on ? "https" : "http")};
    opt.http.ca_file = test_pki().ca_file;
    opt.event_timeout_s = 3.0;
    opt.end_timeout_s = 3.0;
  }

  void deliver_the_three() {
    for (const Json& event :
         {make_heartbeat(1, 1.0), make_new(2, 2.0, testing::notes_current_record()),
          make_snapshot(3, 5.0, {testing::notes_current_record()})}) {
      ASSERT_TRUE(_post_event(opt.servers[0], kSid, kToken, event, opt));
    }
  }

  // Bytes from the client on each connection, by the kind of request it carried.
  std::map<std::string, std::set<std::size_t>> lengths_by_kind() const {
    const auto seen = service.exchanges();
    const auto flows = relay.flows(seen.size());
    std::map<std::string, std::set<std::size_t>> out;
    for (std::size_t i = 0; i < seen.size(); ++i) {
      const std::string kind = seen[i].path.substr(0, seen[i].path.find('/', 5) + 1) +
                               (seen[i].query.empty() ? "" : " legacy");
      out[kind].insert(flows[i].up);
    }
    return out;
  }

  bool signed_ok = true;
  TestServer service;
  CountingRelay relay;
  DeliveryOptions opt;
};

// A heartbeat, a NEW and a one-window snapshot, in the signed and in the legacy form, and both end
// requests: one length on the wire for all of them, over TLS as a relay sees it; over plain HTTP,
// where the relay counts the request itself, exactly 4 KiB.
TEST(RequestLength, EventsAndEndsHaveOneLengthOnTheWire) {
  for (const auto tls : {TestServer::Tls::on, TestServer::Tls::off}) {
    SCOPED_TRACE(tls == TestServer::Tls::on ? "TLS" : "plain HTTP");
    RelayedService s(tls);
    s.deliver_the_three();
    s.signed_ok = false;
    s.deliver_the_three();
    ASSERT_TRUE(_end_session(s.opt.servers[0], kSid, kToken, s.opt));

    std::set<std::size_t> padded;
    std::string report;
    for (const auto& [kind, lengths] : s.lengths_by_kind()) {
      for (const std::size_t n : lengths) report += kind + " " + std::to_string(n) + "; ";
      if (kind.starts_with("/api/challenge/")) continue;
      padded.insert(lengths.begin(), lengths.end());
    }
    EXPECT_EQ(padded.size(), 1u) << report;
    if (tls == TestServer::Tls::off && !padded.empty()) {
      EXPECT_EQ(*padded.begin(), 4096u) << report;
    }
    std::printf("request lengths (%s): %s\n", tls == TestServer::Tls::on ? "TLS" : "HTTP",
                report.c_str());
  }
}

// The service receives the body and its signature as they were; the padding is one header of
// '0's that it ignores.
TEST(RequestLength, BodyAndSignatureUnchanged) {
  RelayedService s(TestServer::Tls::off);
  ASSERT_TRUE(_post_event(s.opt.servers[0], kSid, kToken, make_heartbeat(7, 1.5), s.opt));
  const auto events = s.service.exchanges("/api/events/");
  ASSERT_EQ(events.size(), 1u);
  const std::string body = R"({"type":"HEARTBEAT","seq":7,"ts":1.5})";
  EXPECT_EQ(events[0].body, body);
  EXPECT_EQ(events[0].header("X-Signature"), _hmac_sig(kToken, body));
  const std::string padding = events[0].header(kPaddingHeader);
  EXPECT_FALSE(padding.empty());
  EXPECT_EQ(padding.find_first_not_of('0'), std::string::npos);
  const auto challenges = s.service.exchanges("/api/challenge/");
  ASSERT_EQ(challenges.size(), 1u);
  EXPECT_FALSE(challenges[0].has_header(kPaddingHeader));
}

// What the padding costs: bytes on the wire, both directions, TLS handshakes included, for one
// delivered snapshot (challenge and signed event), and for an hour of one snapshot every 5 s.
TEST(RequestLength, CostOfASnapshotEveryFiveSeconds) {
  RelayedService s(TestServer::Tls::on);
  ASSERT_TRUE(_post_event(s.opt.servers[0], kSid, kToken,
                          make_snapshot(3, 5.0, {testing::notes_current_record()}), s.opt));
  const auto flows = s.relay.flows(2);
  const std::size_t up = flows[0].up + flows[1].up;
  const std::size_t down = flows[0].down + flows[1].down;
  std::printf(
      "one snapshot delivered: %zu bytes up, %zu down; per hour at one every 5 s: %zu up, "
      "%zu down\n",
      up, down, up * 720, down * 720);
  EXPECT_GT(flows[1].up, 4096u);
}

}  // namespace
}  // namespace velmora
