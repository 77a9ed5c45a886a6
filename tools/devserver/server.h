#pragma once
// velmora-devserver: a local stand-in for the monitoring service. It answers the agent's five
// requests (challenge, signed event, legacy event, end, legacy end) as a strict service would,
// keeps what it accepts in SQLite, shows it on a dashboard, and can be told to misbehave.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "auth.h"
#include "faults.h"
#include "intake.h"
#include "request_watch.h"
#include "store.h"
#include "velmora/extension_config.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace velmora::devserver {

struct SessionCredentials {
  std::string sid;
  std::string token;
};

struct DevServerOptions {
  std::string host = "127.0.0.1";
  int port = 5000;       // 0: any free port (see DevServer::port)
  std::string tls_cert;  // both set: HTTPS
  std::string tls_key;
  std::vector<SessionCredentials> sessions;
  std::string db_path;
  double challenge_ttl_s = 60.0;
  std::chrono::milliseconds hang_cap{120'000};
  std::size_t max_body = kMaxBodyBytes;
  // Accept the extension event types (extension_types.h); off, the server knows the seven only.
  bool extension_events = VELMORA_EXTENSION_EVENTS_DEFAULT != 0;
  // Most connections served at once, a thread each; more wait their turn.
  std::size_t worker_threads = 256;
  RequestDeadlines deadlines;         // a connection that misses one is closed
  std::function<double()> wall;       // seconds since the epoch; default: the system clock
  std::function<double()> monotonic;  // seconds; default: a steady clock
  std::function<void(const std::string&)> log;  // one line per request; default: stderr
};

class DevServer {
 public:
  // Opens the database and loads the TLS files; throws std::runtime_error when either fails.
  explicit DevServer(DevServerOptions opt);
  ~DevServer();
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;

  // Binds and serves on a thread of its own; returns once it is accepting. Throws when it cannot
  // listen.
  void start();
  void stop();

  int port() const { return port_; }
  std::string base_url() const;  // "http(s)://host:port/"
  FaultSwitch& faults() { return faults_; }

 private:
  void route();
  void on_challenge(const httplib::Request& req, httplib::Response& res);
  void on_event(const httplib::Request& req, httplib::Response& res);
  void on_end(const httplib::Request& req, httplib::Response& res);
  void on_sessions(const httplib::Request& req, httplib::Response& res);
  void on_session_events(const httplib::Request& req, httplib::Response& res);
  void on_session_timeline(const httplib::Request& req, httplib::Response& res);
  bool session_seen(const std::string& sid) const;
  void on_fault_get(const httplib::Request& req, httplib::Response& res);
  void on_fault_set(const httplib::Request& req, httplib::Response& res);

  // Applies the fault in force and finds the session of a service request. Returns the session
  // id when the handler should go on; otherwise `res` already holds the outcome.
  std::optional<std::string> admit(const httplib::Request& req, httplib::Response& res,
                                   const char* prefix);
  // Checks every request before its route: false when `res` already holds the refusal.
  bool screen(const httplib::Request& req, httplib::Response& res);
  bool apply_fault(const httplib::Request& req, httplib::Response& res);
  bool signed_event_ok(const std::string& sid, const httplib::Request& req);
  void store_event(const std::string& sid, Form form, const EventCheck& check,
                   const std::string& body, httplib::Response& res);
  void log_request(const httplib::Request& req, const httplib::Response& res);
  void write_log(const std::string& line);
  void watch_deadlines();  // the watcher thread: cuts connections that miss their deadlines

  DevServerOptions opt_;
  SessionTable sessions_;
  ChallengeBook challenges_;
  EventStore store_;
  FaultSwitch faults_;
  std::unique_ptr<httplib::Server> http_;
  std::thread thread_;
  std::atomic<bool> accept_loop_ended_{false};
  int port_ = -1;
  std::mutex log_mutex_;
  RequestWatch watch_;
  std::thread watcher_;
  std::mutex watch_mutex_;
  std::condition_variable watch_wake_;
  bool watch_stopping_ = false;
};

}  // namespace velmora::devserver
