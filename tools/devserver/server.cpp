#include "server.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <iostream>
#include <set>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>

#include "connection.h"
#include "dashboard.h"
#include "port_check.h"
#include "tls_files.h"
#include "views.h"

namespace velmora::devserver {
namespace {

using httplib::Request;
using httplib::Response;

// Status recorded for a request that was deliberately left without an answer; it never reaches
// the client, only the log.
constexpr int kNoAnswer = 444;
constexpr std::size_t kMaxLogLimit = 100000;

// How often the request deadlines are looked at; a connection is cut at most this late.
constexpr std::chrono::milliseconds kWatchPeriod{100};

// cpp-httplib's enqueue returns void in older releases and bool (queued or not) in newer ones.
using EnqueueResult =
    decltype(std::declval<httplib::TaskQueue&>().enqueue(std::function<void()>()));

template <class Result>
Result queued() {
  if constexpr (!std::is_void_v<Result>) return true;
}

// A thread for every connection being served, started when one is needed, up to `max` (beyond
// that, connections wait their turn). A fixed pool lets a few dozen clients that trickle their
// requests hold every thread while the others wait; with a thread each, a slow client delays
// nobody but itself until its deadline cuts it.
class ConnectionThreads : public httplib::TaskQueue {
 public:
  explicit ConnectionThreads(std::size_t max) : max_(std::max<std::size_t>(max, 1)) {}
  ConnectionThreads(const ConnectionThreads&) = delete;
  ConnectionThreads& operator=(const ConnectionThreads&) = delete;
  ~ConnectionThreads() override { ConnectionThreads::shutdown(); }

  EnqueueResult enqueue(std::function<void()> fn) override {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(fn));
      if (idle_ < jobs_.size() && threads_.size() < max_) {
        threads_.emplace_back([this] { work(); });
      }
    }
    ready_.notify_one();
    return queued<EnqueueResult>();
  }

  void shutdown() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    ready_.notify_all();
    for (auto& t : threads_) {
      if (t.joinable()) t.join();
    }
  }

 private:
  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      ready_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
      --idle_;
      if (jobs_.empty()) return;  // stopping, and nothing left to serve
      auto fn = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      fn();
      lock.lock();
    }
  }

  const std::size_t max_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;  // grows only; joined at shutdown
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

// Whether the request announces a body after its headers.
bool body_follows(const Request& req) {
  const std::string length = req.get_header_value("Content-Length");
  return (!length.empty() && length != "0") || req.has_header("Transfer-Encoding");
}

double system_seconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

double steady_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void reply(Response& res, int status, const JsonOut& body) {
  res.status = status;
  res.set_content(body.dump(-1, ' ', false, JsonOut::error_handler_t::replace), "application/json");
}

void refuse(Response& res, int status, const std::string& why) {
  reply(res, status, {{"error", why}});
}

// A header that must appear exactly once; a repeated credential is refused, not guessed at.
std::optional<std::string> single_header(const Request& req, const char* name) {
  if (req.get_header_value_count(name) != 1) return std::nullopt;
  return req.get_header_value(name);
}

std::optional<std::string> bearer_token(const Request& req) {
  const auto auth = single_header(req, "Authorization");
  constexpr std::string_view kScheme = "bearer ";
  if (!auth || auth->size() <= kScheme.size()) return std::nullopt;
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>((*auth)[i])) != kScheme[i]) return std::nullopt;
  }
  return auth->substr(kScheme.size());
}

bool content_type_is_json(const Request& req) {
  const std::string type = req.get_header_value("Content-Type");
  return type.rfind("application/json", 0) == 0;
}

// What cpp-httplib lets through and a strict service refuses: a header holding a NUL (the
// library's value accessors stop at it, so the value checked would not be the value sent) and
// two Content-Length headers that disagree (two readers could take the body to end at two
// different places).
std::optional<std::string> malformed_headers(const Request& req) {
  for (const auto& [name, value] : req.headers) {
    if (name.find('\0') != std::string::npos || value.find('\0') != std::string::npos) {
      return "header holds a NUL byte";
    }
  }
  const auto lengths = req.headers.equal_range("Content-Length");
  for (auto it = lengths.first; it != lengths.second; ++it) {
    if (it->second != lengths.first->second) return "conflicting Content-Length headers";
  }
  return std::nullopt;
}

bool is_loopback_name(const std::string& host) {
  return host == "localhost" || is_loopback_peer(host);
}

// "HOST:PORT", an IPv6 host in brackets.
std::string host_port(const std::string& host, int port) {
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// A request without Content-Length or Transfer-Encoding has no body (RFC 9112, 6.3), but
// cpp-httplib reads a POST's body until the client closes, and the client is waiting for the
// answer: such a request would hang until the read timeout and then get 400. Saying "no body"
// outright lets it be answered at once, like one with an empty body.
void assume_empty_body(const Request& req) {
  if (req.method != "POST" || req.has_header("Content-Length") ||
      req.has_header("Transfer-Encoding")) {
    return;
  }
  // The library hands its own, non-const request to the pre-routing handler as const.
  const_cast<Request&>(req).headers.emplace("Content-Length", "0");
}

std::string clock_text(double wall) {
  const auto t = static_cast<std::time_t>(wall);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
  return buf;
}

}  // namespace

DevServer::DevServer(DevServerOptions opt)
    : opt_(std::move(opt)),
      challenges_(opt_.monotonic ? opt_.monotonic : steady_seconds, opt_.challenge_ttl_s),
      store_(opt_.db_path),
      watch_(opt_.deadlines, steady_seconds) {
  if (!opt_.wall) opt_.wall = system_seconds;
  if (!opt_.log) opt_.log = [](const std::string& line) { std::cerr << line << std::endl; };
  for (const auto& s : opt_.sessions) sessions_.add(s.sid, s.token);
  if (opt_.tls_cert.empty() != opt_.tls_key.empty()) {
    throw std::runtime_error("TLS needs both a certificate and a key");
  }
  if (opt_.tls_cert.empty()) {
    http_ = std::make_unique<httplib::Server>();
  } else {
    if (const std::string problem = tls_files_problem(opt_.tls_cert, opt_.tls_key);
        !problem.empty()) {
      throw std::runtime_error(problem);
    }
    http_ = std::make_unique<httplib::SSLServer>(opt_.tls_cert.c_str(), opt_.tls_key.c_str());
  }
  if (!http_->is_valid()) throw std::runtime_error("cannot load the TLS certificate or key");
  route();
}

DevServer::~DevServer() { stop(); }

void DevServer::route() {
  const std::size_t workers = opt_.worker_threads;
  http_->new_task_queue = [workers] { return new ConnectionThreads(workers); };
  // Each request stands alone, as the agent sends it; no idle connection outlives its request.
  http_->set_keep_alive_max_count(1);
  // cpp-httplib's default options add SO_REUSEPORT, with which a second server binds beside one
  // already serving the port and takes a share of its connections. SO_REUSEADDR alone still lets
  // a restarted server take its port back while old connections linger in TIME_WAIT.
  http_->set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  http_->set_payload_max_length(opt_.max_body);
  http_->set_default_headers(
      {{"Cache-Control", "no-store"}, {"X-Content-Type-Options", "nosniff"}});
  http_->set_logger([this](const Request& req, const Response& res) { log_request(req, res); });
  http_->set_pre_routing_handler([this](const Request& req, Response& res) {
    assume_empty_body(req);
    return screen(req, res) ? httplib::Server::HandlerResponse::Unhandled
                            : httplib::Server::HandlerResponse::Handled;
  });

  const auto bind = [this](auto method) {
    return [this, method](const Request& req, Response& res) {
      watch_.body_read(req.remote_addr, req.remote_port);
      (this->*method)(req, res);
    };
  };
  http_->Post(R"(/api/challenge/[\s\S]+)", bind(&DevServer::on_challenge));
  http_->Post(R"(/api/events/[\s\S]+)", bind(&DevServer::on_event));
  http_->Post(R"(/api/end/[\s\S]+)", bind(&DevServer::on_end));
  http_->Get("/dev/sessions", bind(&DevServer::on_sessions));
  http_->Get(R"(/dev/sessions/[\s\S]+/events)", bind(&DevServer::on_session_events));
  http_->Get(R"(/dev/sessions/[\s\S]+/timeline)", bind(&DevServer::on_session_timeline));
  http_->Get("/dev/fault", bind(&DevServer::on_fault_get));
  http_->Post("/dev/fault", bind(&DevServer::on_fault_set));

  const auto page = [](std::string_view body, const char* type) {
    return [body, type](const Request&, Response& res) {
      res.set_header("Content-Security-Policy", kDashboardCsp);
      res.set_content(std::string(body), type);
    };
  };
  http_->Get("/", page(dashboard_html(), "text/html; charset=utf-8"));
  http_->Get("/dashboard.js", page(dashboard_js(), "text/javascript; charset=utf-8"));
  http_->Get("/dashboard.css", page(dashboard_css(), "text/css; charset=utf-8"));
}

void DevServer::start() {
  const std::string address = host_port(opt_.host, opt_.port);
  // Asked first: a connection to an address of another machine may well be answered.
  if (const std::string problem = listen_address_problem(opt_.host); !problem.empty()) {
    throw std::runtime_error(
        "cannot listen on " + address + ": " + problem +
        "; give --listen an address of this machine (127.0.0.1: reachable from "
        "this machine alone)");
  }
  // Not left to bind() alone: on macOS a socket with SO_REUSEADDR may bind 127.0.0.1:PORT beside
  // another program's wildcard listener on the same port.
  if (opt_.port != 0 && someone_listens(opt_.host, opt_.port)) {
    throw std::runtime_error(address +
                             " is already in use by another program (another velmora-devserver?); "
                             "stop it or choose another address with --listen");
  }
  if (opt_.port == 0) {
    port_ = http_->bind_to_any_port(opt_.host);
  } else if (http_->bind_to_port(opt_.host, opt_.port)) {
    port_ = opt_.port;
  }
  if (port_ <= 0) {
    throw std::runtime_error("cannot listen on " + address + " (the port is taken, or reserved)");
  }
  // cpp-httplib listens with a backlog of 5: under a few dozen clients at once the queue
  // overflows, and each connection turned away waits a full second before its SYN is repeated.
  if (!raise_listen_backlog(port_)) write_log("could not raise the listen backlog");
  thread_ = std::thread([this] {
    http_->listen_after_bind();
    accept_loop_ended_ = true;
  });
  watcher_ = std::thread([this] { watch_deadlines(); });
  // stop() only reaches a server that has started its accept loop.
  while (!http_->is_running() && !accept_loop_ended_) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void DevServer::stop() {
  faults_.shut_down();
  {
    std::lock_guard lock(watch_mutex_);
    watch_stopping_ = true;
  }
  watch_wake_.notify_all();
  if (watcher_.joinable()) watcher_.join();
  if (thread_.joinable()) {
    http_->stop();
    thread_.join();
  }
}

void DevServer::watch_deadlines() {
  std::unique_lock lock(watch_mutex_);
  while (!watch_wake_.wait_for(lock, kWatchPeriod, [this] { return watch_stopping_; })) {
    for (const auto& late : watch_.overdue(open_connections(port_))) {
      cut_if_still_open(late.connection);
      write_log("closed the connection from " + printable(late.connection.peer) + ": its " +
                late.what + " took too long");
    }
  }
}

std::string DevServer::base_url() const {
  return std::string(opt_.tls_cert.empty() ? "http://" : "https://") + host_port(opt_.host, port_) +
         "/";
}

bool DevServer::screen(const Request& req, Response& res) {
  watch_.headers_read(req.remote_addr, req.remote_port, body_follows(req));
  if (const auto why = malformed_headers(req)) {
    refuse(res, 400, *why);
    return false;
  }
  // The dashboard and /dev/* hold the stored events and the fault switch. On loopback only a
  // loopback name may reach them, so a web page that rebinds its own name to 127.0.0.1 cannot.
  if (is_loopback_name(opt_.host) && !req.path.starts_with("/api/") &&
      !is_loopback_host(req.get_header_value("Host"), port_)) {
    refuse(res, 403, "unknown host name");
    return false;
  }
  return true;
}

bool DevServer::apply_fault(const Request& req, Response& res) {
  const Fault f = faults_.current();
  switch (f.mode) {
    case FaultMode::refuse_all:
      refuse(res, 503, "refusing everything (fault mode)");
      return false;
    case FaultMode::delay:
      if (faults_.sleep(std::chrono::milliseconds(f.delay_ms))) return true;
      refuse(res, 503, "shutting down");
      return false;
    case FaultMode::hang: {
      const int sock = connection_socket(req);
      faults_.hold_while(FaultMode::hang, opt_.hang_cap, [sock] { return peer_hung_up(sock); });
      cut_connection(sock);
      res.status = kNoAnswer;
      return false;
    }
    case FaultMode::drop:
      cut_connection(connection_socket(req));
      res.status = kNoAnswer;
      return false;
    case FaultMode::normal:
    case FaultMode::refuse_signed:
      return true;
  }
  return true;
}

std::optional<std::string> DevServer::admit(const Request& req, Response& res, const char* prefix) {
  if (!apply_fault(req, res)) return std::nullopt;
  auto sid = path_segment(req.target, prefix);
  if (!sid || !sessions_.known(*sid)) {
    refuse(res, 404, "unknown session");
    return std::nullopt;
  }
  return sid;
}

void DevServer::on_challenge(const Request& req, Response& res) {
  const auto sid = admit(req, res, "/api/challenge/");
  if (!sid) return;
  const auto token = bearer_token(req);
  if (!token || !sessions_.token_ok(*sid, *token)) return refuse(res, 401, "bad credentials");
  reply(res, 200, {{"id", challenges_.issue(*sid)}});
}

// Only the headers read here count. The agent's X-Padding header (a run of '0's that brings each
// event and end request to one length on the wire) is ignored like every other unknown header: it
// is not part of the signed bytes.
bool DevServer::signed_event_ok(const std::string& sid, const Request& req) {
  const auto token = bearer_token(req);
  if (!token || !sessions_.token_ok(sid, *token)) return false;
  const auto challenge = single_header(req, "X-Challenge-Id");
  const auto signature = single_header(req, "X-Signature");
  if (!challenge || !signature) return false;
  // The id is spent even when the signature then fails: a challenge answers one attempt.
  if (challenges_.redeem(sid, *challenge) != ChallengeBook::Redeem::ok) {
    return false;
  }
  return sessions_.signature_ok(sid, req.body, *signature);
}

void DevServer::on_event(const Request& req, Response& res) {
  const auto sid = admit(req, res, "/api/events/");
  if (!sid) return;
  const auto legacy_token = query_value(req.target, "token");
  if (legacy_token) {
    if (!sessions_.token_ok(*sid, *legacy_token)) return refuse(res, 401, "bad credentials");
  } else {
    if (faults_.current().mode == FaultMode::refuse_signed) {
      return refuse(res, 401, "refusing signed events (fault mode)");
    }
    if (!signed_event_ok(*sid, req)) return refuse(res, 401, "bad credentials or signature");
  }
  const EventCheck check = check_event_body(req.body, opt_.max_body, opt_.extension_events);
  if (check.status != 200) return refuse(res, check.status, check.error);
  store_event(*sid, legacy_token ? Form::legacy : Form::signed_form, check, req.body, res);
}

void DevServer::store_event(const std::string& sid, Form form, const EventCheck& check,
                            const std::string& body, Response& res) {
  StoredEvent e;
  e.session = sid;
  e.received = opt_.wall();
  e.form = form;
  e.type = check.type;
  e.seq = check.seq;
  e.ts = check.ts;
  e.body = body;
  try {
    reply(res, 200, {{"stored", store_.add_event(e)}});
  } catch (const StoreError& err) {
    // Not stored, so not acknowledged: the agent must see a refusal.
    refuse(res, 500, "not stored");
    write_log(std::string("store failed: ") + err.what());
  }
}

void DevServer::on_end(const Request& req, Response& res) {
  const auto sid = admit(req, res, "/api/end/");
  if (!sid) return;
  const auto legacy_token = query_value(req.target, "token");
  const auto token = legacy_token ? legacy_token : bearer_token(req);
  if (!token || !sessions_.token_ok(*sid, *token)) return refuse(res, 401, "bad credentials");
  try {
    const auto id = store_.add_end(
        StoredEnd{0, *sid, opt_.wall(), legacy_token ? Form::legacy : Form::signed_form});
    reply(res, 200, {{"stored", id}});
  } catch (const StoreError& err) {
    refuse(res, 500, "not stored");
    write_log(std::string("store failed: ") + err.what());
  }
}

void DevServer::on_sessions(const Request&, Response& res) {
  std::set<std::string> ids;
  for (const auto& sid : sessions_.ids()) ids.insert(sid);
  for (const auto& sid : store_.sessions()) ids.insert(sid);
  const double now = opt_.wall();
  JsonOut out = JsonOut::array();
  for (const auto& sid : ids)
    out.push_back(session_summary(store_, sid, sessions_.known(sid), now));
  reply(res, 200, out);
}

void DevServer::on_session_events(const Request& req, Response& res) {
  const auto sid = path_segment(req.target, "/dev/sessions/", "/events");
  if (!sid) return refuse(res, 404, "unknown session");
  std::size_t limit = 0;
  if (const auto text = query_value(req.target, "limit")) {
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), limit);
    if (ec != std::errc() || end != text->data() + text->size() || limit > kMaxLogLimit) {
      return refuse(res, 400, "bad limit");
    }
  }
  if (!session_seen(*sid)) return refuse(res, 404, "unknown session");
  reply(res, 200, event_log(store_, *sid, limit));
}

bool DevServer::session_seen(const std::string& sid) const {
  return sessions_.known(sid) || store_.activity(sid).events != 0 || !store_.ends(sid).empty();
}

void DevServer::on_session_timeline(const Request& req, Response& res) {
  const auto sid = path_segment(req.target, "/dev/sessions/", "/timeline");
  if (!sid || !session_seen(*sid)) return refuse(res, 404, "unknown session");
  reply(res, 200, timeline(store_, *sid, opt_.wall()));
}

void DevServer::on_fault_get(const Request& req, Response& res) {
  if (!is_loopback_peer(req.remote_addr)) return refuse(res, 403, "loopback only");
  const Fault f = faults_.current();
  reply(res, 200, {{"mode", fault_mode_name(f.mode)}, {"delay_ms", f.delay_ms}});
}

void DevServer::on_fault_set(const Request& req, Response& res) {
  if (!is_loopback_peer(req.remote_addr)) return refuse(res, 403, "loopback only");
  // A JSON content type cannot be sent cross-site without a preflight this server never grants,
  // so a web page open in the developer's browser cannot flip the fault.
  if (!content_type_is_json(req)) return refuse(res, 415, "expected application/json");
  const auto body = parse_json_bounded(req.body);
  const auto request = read_fault_request(body ? *body : nlohmann::ordered_json());
  if (const auto* why = std::get_if<std::string>(&request)) return refuse(res, 400, *why);
  const Fault f = std::get<Fault>(request);
  faults_.set(f);
  write_log("fault mode now " + std::string(fault_mode_name(f.mode)) +
            (f.mode == FaultMode::delay ? " (" + std::to_string(f.delay_ms) + " ms)" : ""));
  on_fault_get(req, res);
}

void DevServer::log_request(const Request& req, const Response& res) {
  const std::string outcome = res.status == kNoAnswer ? "no answer" : std::to_string(res.status);
  const std::string line = clock_text(opt_.wall()) + " " + printable(req.remote_addr) + " " +
                           printable(req.method) + " " + printable(mask_query(req.target)) + " " +
                           outcome;
  write_log(line);
}

void DevServer::write_log(const std::string& line) {
  std::lock_guard lock(log_mutex_);
  opt_.log(line);
}

}  // namespace velmora::devserver
