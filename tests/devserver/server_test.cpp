// The development server driven over real sockets, one exchange at a time.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <future>
#include <list>

#include "connection.h"
#include "devserver_fixture.h"
#include "fakes/test_pki.h"
#include "fakes/test_server.h"

namespace velmora::devserver {
namespace {

using testing::DevServerTest;
using testing::enc;
using testing::eventually;
using testing::kHeartbeat;
using namespace std::chrono_literals;
using velmora::testing::RawConnection;

// The status line's code of a raw exchange, or -1 when the server sent no answer.
int raw_status(int port, const std::string& request) {
  RawConnection c(port);
  c.send(request);
  const auto reply = c.read_until_closed(10s);
  if (!reply || !reply->starts_with("HTTP/1.1 ")) return -1;
  return std::stoi(reply->substr(9, 3));
}

TEST_F(DevServerTest, SignedEventIsVerifiedStoredAndItsChallengeSpent) {
  const std::string id = challenge("s1", "tok-1");
  ASSERT_FALSE(id.empty());
  const std::string sig = hmac_sha256_hex("tok-1", kHeartbeat);
  EXPECT_EQ(post_signed("s1", "tok-1", kHeartbeat, id, sig), 200);
  EXPECT_EQ(post_signed("s1", "tok-1", kHeartbeat, id, sig), 401);

  const JsonOut log = log_of("s1");
  ASSERT_EQ(log["events"].size(), 1u);
  const JsonOut& e = log["events"][0];
  EXPECT_EQ(e["form"], "signed");
  EXPECT_EQ(e["type"], "HEARTBEAT");
  EXPECT_EQ(e["seq"], 1);
  EXPECT_EQ(e["ts"], 12.5);
  EXPECT_EQ(e["event"]["ts"], 12.5);
  EXPECT_EQ(e["raw"], kHeartbeat);  // byte for byte what was signed
}

TEST_F(DevServerTest, EveryFlawInASignedEventIsA401AndNothingIsStored) {
  struct Case {
    const char* what;
    std::function<int()> send;
  };
  const std::string sig = hmac_sha256_hex("tok-1", kHeartbeat);
  const std::vector<Case> cases = {
      {"bad signature",
       [&] {
         return post_signed("s1", "tok-1", kHeartbeat, challenge("s1", "tok-1"),
                            hmac_sha256_hex("tok-1", kHeartbeat + " "));
       }},
      {"signature in upper case",
       [&] {
         std::string upper = sig;
         for (auto& ch : upper) ch = static_cast<char>(std::toupper(ch));
         return post_signed("s1", "tok-1", kHeartbeat, challenge("s1", "tok-1"), upper);
       }},
      {"signed with another token",
       [&] {
         return post_signed("s1", "tok-1", kHeartbeat, challenge("s1", "tok-1"),
                            hmac_sha256_hex("tok-3", kHeartbeat));
       }},
      {"bad bearer token",
       [&] { return post_signed("s1", "tok-3", kHeartbeat, challenge("s1", "tok-1"), sig); }},
      {"other session's id",
       [&] { return post_signed("s1", "tok-1", kHeartbeat, challenge("s3", "tok-3"), sig); }},
      {"made-up id", [&] { return post_signed("s1", "tok-1", kHeartbeat, "abc123", sig); }},
      {"no id", [&] { return post_signed("s1", "tok-1", kHeartbeat, "", sig); }},
      {"expired id",
       [&] {
         const std::string id = challenge("s1", "tok-1");
         mono_ = mono_ + 61;
         return post_signed("s1", "tok-1", kHeartbeat, id, sig);
       }},
      {"no credentials",
       [&] {
         auto res = client().Post("/api/events/s1", kHeartbeat, "application/json");
         return res ? res->status : -1;
       }},
  };
  for (const auto& c : cases) EXPECT_EQ(c.send(), 401) << c.what;
  EXPECT_EQ(challenge("s1", "tok-3"), "");
  EXPECT_EQ(log_of("s1")["events"].size(), 0u);
}

TEST_F(DevServerTest, LegacyFormAndAwkwardIdsAndTokens) {
  const std::string spaced = R"({"type": "HEARTBEAT", "seq": 2, "ts": 13.5})";
  EXPECT_EQ(post_legacy("s1", "tok-1", spaced), 200);
  EXPECT_EQ(post_legacy("s1", "tok-3", spaced), 401);
  // "/" and " " in the id and "&" and "+" in the token survive percent-encoding both ways.
  EXPECT_EQ(post_legacy("s 2/x", "tok&2+", spaced), 200);
  EXPECT_EQ(post_signed("s 2/x", "tok&2+", kHeartbeat), 200);

  const JsonOut log = log_of("s1");
  ASSERT_EQ(log["events"].size(), 1u);
  EXPECT_EQ(log["events"][0]["form"], "legacy");
  EXPECT_EQ(log["events"][0]["seq"], 2);
  const JsonOut odd = log_of("s 2/x");
  ASSERT_EQ(odd["events"].size(), 2u);
  EXPECT_EQ(odd["events"][1]["form"], "signed");
}

TEST_F(DevServerTest, UnknownSessionsAre404OnEveryRoute) {
  for (const std::string path :
       {"/api/challenge/nobody", "/api/events/nobody", "/api/events/nobody?token=tok-1",
        "/api/end/nobody", "/api/events/s1/extra", "/api/events/s%31x"}) {
    auto res =
        client().Post(path, {{"Authorization", "Bearer tok-1"}}, kHeartbeat, "application/json");
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 404) << path;
  }
  EXPECT_EQ(client().Get("/dev/sessions/nobody/events")->status, 404);
}

TEST_F(DevServerTest, BodiesMustBeBoundedJsonObjectsOfAKnownType) {
  EXPECT_EQ(post_legacy("s1", "tok-1", "not json"), 400);
  EXPECT_EQ(post_legacy("s1", "tok-1", R"({"type":"PING","seq":1})"), 400);
  EXPECT_EQ(post_signed("s1", "tok-1", R"(["HEARTBEAT"])"), 400);
  const std::string huge =
      R"({"type":"HEARTBEAT","pad":")" + std::string(kMaxBodyBytes, 'x') + "\"}";
  EXPECT_EQ(post_legacy("s1", "tok-1", huge), 413);
  EXPECT_EQ(log_of("s1")["events"].size(), 0u);
}

// Requests that a lenient reader would take one way and another reader another way are refused
// before anything is stored.
TEST_F(DevServerTest, AmbiguousRequestsAreRefused) {
  EXPECT_EQ(post_legacy("s1", "tok-1", kHeartbeat + " {}"), 400);
  EXPECT_EQ(post_legacy("s1", "tok-1", kHeartbeat + std::string(1, '\0') + "junk"), 400);
  EXPECT_EQ(post_signed("s1", "tok-1", R"({"type":"HEARTBEAT","type":"NEW","seq":1})"), 400);

  const std::string legacy = "POST /api/events/s1?token=tok-1 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                             "Content-Type: application/json\r\nConnection: close\r\n";
  const std::string length = "Content-Length: " + std::to_string(kHeartbeat.size()) + "\r\n";
  const struct {
    const char* name;
    std::string headers;
    int status;
  } cases[] = {
      {"well formed", length, 200},
      {"NUL in a header value", length + std::string("X-Note: a\0b\r\n", 13), 400},
      {"two different lengths", length + "Content-Length: 2\r\n", 400},
      {"the same length twice", length + length, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(raw_status(server_->port(), legacy + c.headers + "\r\n" + kHeartbeat), c.status);
  }
  EXPECT_EQ(log_of("s1")["events"].size(), 2u);  // the two well-formed requests
}

// On loopback, a page that rebinds its own name to 127.0.0.1 reaches the server with its own
// name in Host: it gets neither the dashboard, the stored events nor the fault switch.
TEST_F(DevServerTest, DevPagesAnswerOnlyLoopbackHostNames) {
  const int port = server_->port();
  const auto get = [port](const std::string& path, const std::string& host) {
    return raw_status(port, "GET " + path + " HTTP/1.1\r\nHost: " + host +
                                "\r\nConnection: close\r\n\r\n");
  };
  const std::string p = ":" + std::to_string(port);
  for (const std::string path : {"/", "/dashboard.js", "/dev/sessions", "/dev/fault",
                                 "/dev/sessions/s1/events"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(get(path, "rebound.example" + p), 403);
    EXPECT_EQ(get(path, "127.0.0.1.rebound.example" + p), 403);
    EXPECT_EQ(get(path, "127.0.0.1" + p), 200);
    EXPECT_EQ(get(path, "localhost" + p), 200);
    EXPECT_EQ(get(path, "[::1]" + p), 200);
  }
  const std::string set = "POST /dev/fault HTTP/1.1\r\nHost: rebound.example" + p +
                          "\r\nContent-Type: application/json\r\nContent-Length: 21\r\n"
                          "Connection: close\r\n\r\n{\"mode\":\"refuse_all\"}";
  EXPECT_EQ(raw_status(port, set), 403);
  EXPECT_EQ(server_->faults().current().mode, FaultMode::normal);
  // The service API itself answers whatever name the agent was configured with.
  EXPECT_EQ(raw_status(port, "POST /api/challenge/s1 HTTP/1.1\r\nHost: rebound.example" + p +
                                 "\r\nAuthorization: Bearer tok-1\r\nContent-Length: 0\r\n"
                                 "Connection: close\r\n\r\n"),
            200);
}

// A hundred clients that trickle their headers hold a thread each, not the thread of anyone else.
TEST_F(DevServerTest, TricklingClientsDelayNoOne) {
  start([](DevServerOptions& o) { o.deadlines = {600.0, 600.0}; });
  std::list<RawConnection> slow;
  for (int i = 0; i < 100; ++i) {
    slow.emplace_back(server_->port());
    ASSERT_TRUE(slow.back().send("POST /api/events/s1?token=tok-1 HTTP/1.1\r\nX-Slow: a"));
  }
  // Until the server holds all of them, each trickles a byte now and then, so that no read
  // time-out ends one. (A sanitizer build starts threads slowly: wait generously.)
  int polls = 0;
  ASSERT_TRUE(eventually(
      [&] {
        if (++polls % 50 == 0) {  // every half second
          for (auto& c : slow) c.send("a");
        }
        return open_connections(server_->port()).size() >= 100;
      },
      120s));
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(post_legacy("s1", "tok-1", kHeartbeat), 200);
  // Generous for a loaded machine; a fixed pool of 32 threads would not answer at all.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
}

// Each request has a whole deadline for its headers and one for its body, however steadily its
// bytes trickle in.
TEST_F(DevServerTest, RequestsThatMissTheirDeadlinesAreCut) {
  start([](DevServerOptions& o) { o.deadlines = {1.0, 1.0}; });
  std::list<RawConnection> slow;
  for (int i = 0; i < 3; ++i) {
    slow.emplace_back(server_->port());
    slow.back().send("POST /api/events/s1?token=tok-1 HTTP/1.1\r\nX-Slow: ");
  }
  slow.emplace_back(server_->port());
  slow.back().send("POST /api/events/s1?token=tok-1 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                   "Content-Type: application/json\r\nContent-Length: 100\r\n\r\n{");
  const auto start_time = std::chrono::steady_clock::now();
  std::size_t closed = 0;
  while (closed < slow.size() && std::chrono::steady_clock::now() - start_time < 10s) {
    closed = 0;
    for (auto& c : slow) {
      // One more byte per connection every 100 ms: never a silence that a read time-out sees.
      if (!c.send("a") || c.read_until_closed(100ms)) ++closed;
    }
  }
  EXPECT_EQ(closed, slow.size());
  EXPECT_LT(std::chrono::steady_clock::now() - start_time, 8s);
  EXPECT_EQ(log_of("s1")["events"].size(), 0u);
  const std::string log = log_text();
  EXPECT_NE(log.find("closed the connection from 127.0.0.1: its headers took too long"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("closed the connection from 127.0.0.1: its body took too long"),
            std::string::npos)
      << log;
  EXPECT_EQ(post_legacy("s1", "tok-1", kHeartbeat), 200);  // a prompt request is untouched
}

#ifdef __linux__
// For a listening socket Linux reports its backlog in tcpi_sacked.
TEST_F(DevServerTest, ListenBacklogIsTheSystemMaximum) {
  unsigned backlog = 0;
  for (int fd = 0; fd < 1024; ++fd) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    int listening = 0;
    socklen_t flag_len = sizeof listening;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        addr.sin_family != AF_INET || ntohs(addr.sin_port) != server_->port() ||
        ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &flag_len) != 0 || !listening) {
      continue;
    }
    tcp_info info{};
    socklen_t info_len = sizeof info;
    ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &info_len), 0);
    backlog = info.tcpi_sacked;
  }
  EXPECT_GE(backlog, 128u);  // cpp-httplib's own is 5
}
#endif

TEST_F(DevServerTest, EndsAreStoredInBothFormsAndEverythingSurvivesARestart) {
  EXPECT_EQ(post_signed("s1", "tok-1", kHeartbeat), 200);
  EXPECT_EQ(end("s1", "tok-3", false), 401);
  EXPECT_EQ(end("s1", "tok-3", true), 401);
  EXPECT_EQ(end("s1", "tok-1", false), 200);
  EXPECT_EQ(end("s1", "tok-1", true), 200);

  start();  // a new server on the same database
  const JsonOut log = log_of("s1");
  ASSERT_EQ(log["events"].size(), 1u);
  ASSERT_EQ(log["ends"].size(), 2u);
  EXPECT_EQ(log["ends"][0]["form"], "signed");
  EXPECT_EQ(log["ends"][1]["form"], "legacy");
  auto sessions = JsonOut::parse(client().Get("/dev/sessions")->body);
  ASSERT_EQ(sessions.size(), 3u);
  ASSERT_EQ(sessions[1]["sid"], "s1");
  EXPECT_EQ(sessions[1]["state"], "ended");

  // Events stored under a session that is no longer given stay visible, but it accepts nothing.
  start([](DevServerOptions& o) { o.sessions = {{"s3", "tok-3"}}; });
  EXPECT_EQ(log_of("s1")["events"].size(), 1u);
  EXPECT_EQ(post_legacy("s1", "tok-1", kHeartbeat), 404);
}

TEST_F(DevServerTest, ASecondServerOnATakenPortRefusesToStart) {
  const int port = server_->port();
  const auto options = [&](const std::string& db) {
    DevServerOptions o;
    o.port = port;
    o.sessions = {{"s1", "tok-1"}};
    o.db_path = dir_.file(db);
    o.log = [](const std::string&) {};
    return o;
  };
  DevServer second(options("second.db"));
  try {
    second.start();
    ADD_FAILURE() << "a second server started on a taken port";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "127.0.0.1:" + std::to_string(port) +
                  " is already in use by another program (another velmora-devserver?); stop it "
                  "or choose another address with --listen");
  }
  // With SO_REUSEPORT the second would have taken a share of these.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(post_signed("s1", "tok-1", kHeartbeat), 200);
  EXPECT_EQ(log_of("s1")["events"].size(), 8u);

  // Its connections linger in TIME_WAIT; a restarted server takes the port back all the same.
  server_.reset();
  DevServer restarted(options("restarted.db"));
  EXPECT_NO_THROW(restarted.start());
}

TEST_F(DevServerTest, ARequestWithoutContentLengthHasNoBody) {
  // As curl -X POST sends it: no body and no Content-Length. Read to the end, such a request
  // would wait for the read timeout and then get 400.
  for (const std::string path : {"/api/challenge/s1", "/api/end/s1"}) {
    EXPECT_EQ(raw_status(server_->port(), "POST " + path +
                                              " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                              "Authorization: Bearer tok-1\r\n\r\n"),
              200)
        << path;
  }
}

TEST_F(DevServerTest, RefusalFaultsAndTheControlEndpoint) {
  ASSERT_EQ(set_fault(R"({"mode":"refuse_signed"})"), 200);
  EXPECT_EQ(post_signed("s1", "tok-1", kHeartbeat), 401);
  EXPECT_EQ(post_legacy("s1", "tok-1", kHeartbeat), 200);

  ASSERT_EQ(set_fault(R"({"mode":"refuse_all"})"), 200);
  EXPECT_EQ(challenge("s1", "tok-1"), "");
  EXPECT_EQ(post_legacy("s1", "tok-1", kHeartbeat), 503);
  EXPECT_EQ(end("s1", "tok-1", true), 503);
  EXPECT_EQ(client().Get("/")->status, 200);  // the dashboard stays up

  EXPECT_EQ(set_fault(R"({"mode":"sideways"})"), 400);
  EXPECT_EQ(set_fault(R"({"mode":"delay","delay_ms":-1})"), 400);
  EXPECT_EQ(client().Post("/dev/fault", R"({"mode":"normal"})", "text/plain")->status, 415);
  EXPECT_EQ(JsonOut::parse(client().Get("/dev/fault")->body)["mode"], "refuse_all");

  ASSERT_EQ(set_fault(R"({"mode":"normal"})"), 200);
  EXPECT_EQ(post_signed("s1", "tok-1", kHeartbeat), 200);
  EXPECT_EQ(log_of("s1")["events"].size(), 2u);
}

TEST_F(DevServerTest, DelayAnswersLate) {
  ASSERT_EQ(set_fault(R"({"mode":"delay","delay_ms":300})"), 200);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(post_legacy("s1", "tok-1", kHeartbeat), 200);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 300ms);
}

TEST_F(DevServerTest, DropAndHangLeaveTheRequestWithoutAnAnswer) {
  ASSERT_EQ(set_fault(R"({"mode":"drop"})"), 200);
  auto dropped = client().Post("/api/events/s1?token=tok-1", kHeartbeat, "application/json");
  EXPECT_FALSE(dropped);

  ASSERT_EQ(set_fault(R"({"mode":"hang"})"), 200);
  auto held = client(1s).Post("/api/events/s1?token=tok-1", kHeartbeat, "application/json");
  EXPECT_FALSE(held);

  ASSERT_EQ(set_fault(R"({"mode":"normal"})"), 200);
  EXPECT_EQ(post_legacy("s1", "tok-1", kHeartbeat), 200);
  EXPECT_EQ(log_of("s1")["events"].size(), 1u);
  EXPECT_NE(log_text().find("?token=*** no answer"), std::string::npos);
}

TEST_F(DevServerTest, StoppingReleasesAHeldRequestAtOnce) {
  ASSERT_EQ(set_fault(R"({"mode":"hang"})"), 200);
  auto pending = std::async(std::launch::async, [this] {
    return static_cast<bool>(client(30s).Post("/api/end/s1?token=tok-1", "", ""));
  });
  std::this_thread::sleep_for(300ms);
  const auto t0 = std::chrono::steady_clock::now();
  server_->stop();
  // Far below the 60 s hold cap: the held request did not keep the server alive.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);
  EXPECT_FALSE(pending.get());
}

TEST_F(DevServerTest, DashboardRendersDataAsTextOnly) {
  const std::string hostile =
      R"({"type":"SNAPSHOT","seq":1,"ts":1.0,"windows":[{"pid":7,"title":"<img src=x onerror=alert(1)>"}]})";
  ASSERT_EQ(post_legacy("s1", "tok-1", hostile), 200);

  auto page = client().Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(page->get_header_value("Content-Security-Policy").find("script-src 'self'"),
            std::string::npos);
  EXPECT_EQ(page->body.find("<script>"), std::string::npos);  // no inline script to allow
  EXPECT_EQ(page->body.find("onerror"), std::string::npos);

  auto script = client().Get("/dashboard.js");
  ASSERT_TRUE(script);
  EXPECT_NE(script->body.find("textContent"), std::string::npos);
  for (const char* sink :
       {"innerHTML", "outerHTML", "insertAdjacentHTML", "document.write", "eval("}) {
    EXPECT_EQ(script->body.find(sink), std::string::npos) << sink;
  }

  const JsonOut sessions = JsonOut::parse(client().Get("/dev/sessions")->body);
  ASSERT_EQ(sessions[1]["sid"], "s1");  // in id order: "s 2/x", "s1", "s3"
  EXPECT_EQ(sessions[1]["snapshot"]["windows"][0]["title"], "<img src=x onerror=alert(1)>");
  EXPECT_EQ(client().Get("/dev/sessions")->get_header_value("Content-Type"), "application/json");
}

TEST_F(DevServerTest, TokensNeverReachTheLog) {
  post_signed("s1", "tok-1", kHeartbeat);
  post_legacy("s1", "tok-1", kHeartbeat);
  post_legacy("s1", "wrong-token", kHeartbeat);
  end("s 2/x", "tok&2+", true);
  const std::string log = log_text();
  EXPECT_NE(log.find("POST /api/events/s1?token=*** 200"), std::string::npos);
  EXPECT_NE(log.find("POST /api/events/s1?token=*** 401"), std::string::npos);
  for (const char* secret : {"tok-1", "wrong-token", "tok%262%2B", "tok&2+"}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  }
}

TEST_F(DevServerTest, NoQueryValueOfAnOddQueryReachesTheLog) {
  for (const std::string query : {"?x?token=T0K", "?token%3DT0K", "?%20token=T0K", "?;token=T0K",
                                  "?a=T0K&token=T0K", "?T0K"}) {
    SCOPED_TRACE(query);
    client().Post("/api/events/s1" + query, kHeartbeat, "application/json");
    client().Post("/api/end/s1" + query, "", "application/json");
  }
  // A blank inside the target, which no client library would send.
  raw_status(server_->port(),
             "POST /api/end/s1? token=T0K HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n"
             "Connection: close\r\n\r\n");
  const std::string log = log_text();
  EXPECT_EQ(log.find("T0K"), std::string::npos) << log;
  EXPECT_NE(log.find("POST /api/events/s1?***&token=*** 401"), std::string::npos) << log;
}

TEST_F(DevServerTest, ServesHttps) {
  const auto& pki = velmora::testing::test_pki();
  start([&](DevServerOptions& o) {
    o.tls_cert = pki.server.cert_file;
    o.tls_key = pki.server.key_file;
  });
  EXPECT_EQ(server_->base_url().rfind("https://127.0.0.1:", 0), 0u);
  httplib::SSLClient tls("127.0.0.1", server_->port());
  tls.set_ca_cert_path(pki.ca_file.c_str());
  tls.enable_server_certificate_verification(true);
  auto res = tls.Post("/api/challenge/s1", {{"Authorization", "Bearer tok-1"}}, "", "");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_THROW(start([](DevServerOptions& o) {
                 o.tls_cert = "/nonexistent.pem";
                 o.tls_key = "/nonexistent.pem";
               }),
               std::runtime_error);
}

}  // namespace
}  // namespace velmora::devserver
