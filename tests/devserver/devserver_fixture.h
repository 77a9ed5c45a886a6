#pragma once
// The development server in this process, on a free loopback port, with a client for each of the
// agent's requests. Starting it starts threads: tests that use it carry the label "threaded".
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "auth.h"
#include "server.h"
#include "temp_dir.h"
#include "views.h"

namespace velmora::devserver::testing {

using namespace std::chrono_literals;

inline const std::string kHeartbeat = R"({"type":"HEARTBEAT","seq":1,"ts":12.5})";

// The agent's encoding of ids and tokens: every byte but A-Z a-z 0-9 - . _ ~ as %XX.
inline std::string enc(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : s) {
    const auto u = static_cast<unsigned char>(ch);
    if (std::isalnum(u) || ch == '-' || ch == '.' || ch == '_' || ch == '~') {
      out.push_back(ch);
    } else {
      out += {'%', kHex[u >> 4], kHex[u & 15]};
    }
  }
  return out;
}

// Polls `done` until it holds or `limit` passes.
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

class DevServerTest : public ::testing::Test {
 protected:
  void SetUp() override { start(); }

  void start(const std::function<void(DevServerOptions&)>& tweak = {}) {
    server_.reset();
    DevServerOptions o;
    o.port = 0;
    o.sessions = {{"s1", "tok-1"}, {"s 2/x", "tok&2+"}, {"s3", "tok-3"}};
    o.db_path = dir_.file("events.db");
    o.hang_cap = 60s;
    o.monotonic = [this] { return mono_.load(); };
    o.log = [this](const std::string& line) {
      std::lock_guard lock(log_mutex_);
      log_.push_back(line);
    };
    if (tweak) tweak(o);
    server_ = std::make_unique<DevServer>(std::move(o));
    server_->start();
  }

  httplib::Client client(std::chrono::seconds read_timeout = 10s) const {
    httplib::Client c("127.0.0.1", server_->port());
    c.set_read_timeout(read_timeout);
    return c;
  }

  std::string challenge(const std::string& sid, const std::string& token) {
    auto res =
        client().Post("/api/challenge/" + enc(sid), {{"Authorization", "Bearer " + token}}, "", "");
    if (!res || res->status != 200) return "";
    return JsonOut::parse(res->body)["id"].get<std::string>();
  }

  int post_signed(const std::string& sid, const std::string& token, const std::string& body,
                  const std::string& id, const std::string& signature) {
    httplib::Headers h = {{"Authorization", "Bearer " + token}, {"X-Signature", signature}};
    if (!id.empty()) h.emplace("X-Challenge-Id", id);
    auto res = client().Post("/api/events/" + enc(sid), h, body, "application/json");
    return res ? res->status : -1;
  }

  int post_signed(const std::string& sid, const std::string& token, const std::string& body) {
    return post_signed(sid, token, body, challenge(sid, token), hmac_sha256_hex(token, body));
  }

  int post_legacy(const std::string& sid, const std::string& token, const std::string& body) {
    auto res =
        client().Post("/api/events/" + enc(sid) + "?token=" + enc(token), body, "application/json");
    return res ? res->status : -1;
  }

  int end(const std::string& sid, const std::string& token, bool legacy) {
    auto res = legacy ? client().Post("/api/end/" + enc(sid) + "?token=" + enc(token), "", "")
                      : client().Post("/api/end/" + enc(sid),
                                      {{"Authorization", "Bearer " + token}}, "", "");
    return res ? res->status : -1;
  }

  JsonOut log_of(const std::string& sid) {
    auto res = client().Get("/dev/sessions/" + enc(sid) + "/events");
    if (!res || res->status != 200) return nullptr;
    return JsonOut::parse(res->body);
  }

  int set_fault(const std::string& json) {
    auto res = client().Post("/dev/fault", json, "application/json");
    return res ? res->status : -1;
  }

  std::string log_text() {
    std::lock_guard lock(log_mutex_);
    std::string all;
    for (const auto& l : log_) all += l + "\n";
    return all;
  }

  TempDir dir_;
  std::atomic<double> mono_{100.0};
  std::mutex log_mutex_;
  std::vector<std::string> log_;
  std::unique_ptr<DevServer> server_;
};

}  // namespace velmora::devserver::testing
