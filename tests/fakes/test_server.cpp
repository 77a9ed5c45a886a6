#include "fakes/test_server.h"

#include <httplib.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace velmora::testing {
namespace {

bool iequals(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

Exchange record_of(const httplib::Request& req) {
  Exchange e;
  e.method = req.method;
  // httplib decodes req.path; the raw target shows what the client really sent.
  const auto q = req.target.find('?');
  e.path = req.target.substr(0, q);
  if (q != std::string::npos) e.query = req.target.substr(q + 1);
  for (const auto& [name, value] : req.headers) e.headers.emplace_back(name, value);
  e.body = req.body;
  return e;
}

}  // namespace

std::string Exchange::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (iequals(n, name)) return v;
  }
  return {};
}

bool Exchange::has_header(std::string_view name) const {
  for (const auto& h : headers) {
    if (iequals(h.first, name)) return true;
  }
  return false;
}

struct TestServer::Impl {
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  std::string scheme;
  int port = 0;

  mutable std::mutex mutex;
  std::condition_variable wake;  // ends delays, drips and hangs when the server stops
  bool stopping = false;
  std::map<std::string, Responder> scripts;
  std::vector<Exchange> log;

  Reply reply_for(const Exchange& e) {
    Responder responder;
    {
      std::lock_guard lock(mutex);
      log.push_back(e);
      for (const auto& [prefix, r] : scripts) {
        // Later keys in the map that match are longer, so the last match is the longest.
        if (e.path.starts_with(prefix)) responder = r;
      }
    }
    if (!responder) return respond(404, "no script for this path");
    return responder(e);
  }

  // Waits up to `seconds` (forever when negative); false when the server is stopping.
  bool pause(double seconds) {
    std::unique_lock lock(mutex);
    if (seconds < 0) {
      wake.wait(lock, [this] { return stopping; });
    } else {
      wake.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stopping; });
    }
    return !stopping;
  }

  void answer(const Reply& reply, httplib::Response& res) {
    if (reply.hang && !pause(-1)) return;
    if (reply.delay_s > 0 && !pause(reply.delay_s)) return;
    res.status = reply.status;
    if (!reply.location.empty()) res.set_header("Location", reply.location);
    if (reply.drip_s <= 0) {
      res.set_content(reply.body, reply.content_type.c_str());
      return;
    }
    res.set_content_provider(reply.body.size(), reply.content_type.c_str(),
                             [this, body = reply.body, step = reply.drip_s](
                                 std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               if (!pause(step)) return false;
                               return sink.write(body.data() + offset, 1);
                             });
  }

  void handle(const httplib::Request& req, httplib::Response& res) {
    answer(reply_for(record_of(req)), res);
  }

  void start(std::unique_ptr<httplib::Server> s, std::string scheme_name) {
    // A client that gave up leaves a closed socket behind; writing to it must not kill the test.
    std::signal(SIGPIPE, SIG_IGN);
    server = std::move(s);
    scheme = std::move(scheme_name);
    if (!server->is_valid()) throw std::runtime_error("test server: invalid TLS set-up");
    const auto handler = [this](const httplib::Request& req, httplib::Response& res) {
      handle(req, res);
    };
    server->Get(".*", handler);
    server->Post(".*", handler);
    server->Put(".*", handler);
    server->Delete(".*", handler);
    server->Patch(".*", handler);
    port = server->bind_to_any_port("127.0.0.1");
    if (port <= 0) throw std::runtime_error("test server: no port");
    thread = std::thread([this] { server->listen_after_bind(); });
    while (!server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  ~Impl() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    wake.notify_all();
    if (server) server->stop();
    if (thread.joinable()) thread.join();
  }
};

TestServer::TestServer(Tls tls) : TestServer(tls, test_pki().server) {}

TestServer::TestServer(Tls tls, const TestCertificate& cert) : impl_(std::make_unique<Impl>()) {
  if (tls == Tls::on) {
    impl_->start(
        std::make_unique<httplib::SSLServer>(cert.cert_file.c_str(), cert.key_file.c_str()),
        "https");
  } else {
    impl_->start(std::make_unique<httplib::Server>(), "http");
  }
}

TestServer::~TestServer() = default;

std::string TestServer::base() const {
  return impl_->scheme + "://127.0.0.1:" + std::to_string(impl_->port) + "/";
}

int TestServer::port() const { return impl_->port; }

void TestServer::on(const std::string& path_prefix, Reply reply) {
  on(path_prefix, [reply](const Exchange&) { return reply; });
}

void TestServer::on(const std::string& path_prefix, Responder responder) {
  std::lock_guard lock(impl_->mutex);
  impl_->scripts[path_prefix] = std::move(responder);
}

std::vector<Exchange> TestServer::exchanges() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->log;
}

std::vector<Exchange> TestServer::exchanges(std::string_view path_prefix) const {
  std::vector<Exchange> out;
  for (auto& e : exchanges()) {
    if (e.path.starts_with(path_prefix)) out.push_back(std::move(e));
  }
  return out;
}

Reply respond(int status, std::string body) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

Reply redirect(int status, std::string location) {
  Reply r;
  r.status = status;
  r.location = std::move(location);
  return r;
}

Responder challenge_ids(std::string prefix) {
  auto counter = std::make_shared<std::atomic<int>>(0);
  return [counter, prefix = std::move(prefix)](const Exchange&) {
    return respond(200, R"({"id":")" + prefix + "-" + std::to_string(++*counter) + R"("})");
  };
}

void serve_accepting_service(TestServer& server, std::string id_prefix) {
  server.on("/api/challenge/", challenge_ids(std::move(id_prefix)));
  server.on("/api/events/", Reply{});
  server.on("/api/end/", Reply{});
}

namespace {

// A TCP socket bound to 127.0.0.1 on a free port; returns the port.
int bind_loopback(int fd) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  sockaddr* any = reinterpret_cast<sockaddr*>(&addr);
  if (::bind(fd, any, sizeof addr) != 0 || ::getsockname(fd, any, &len) != 0) {
    ::close(fd);
    throw std::runtime_error("test socket: bind");
  }
  return ntohs(addr.sin_port);
}

int new_socket() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("test socket: socket");
  return fd;
}

}  // namespace

SilentListener::SilentListener() : fd_(new_socket()), port_(bind_loopback(fd_)) {
  if (::listen(fd_, 64) != 0) {
    ::close(fd_);
    throw std::runtime_error("SilentListener: listen");
  }
}

SilentListener::~SilentListener() { ::close(fd_); }

std::string SilentListener::base(const std::string& scheme) const {
  return scheme + "://127.0.0.1:" + std::to_string(port_) + "/";
}

int closed_port() {
  const int fd = new_socket();
  const int port = bind_loopback(fd);
  // Bound and closed without listening: nothing listens there, and the kernel hands out
  // ephemeral ports in turn, so it is not reused soon.
  ::close(fd);
  return port;
}

RefusingPort::RefusingPort() : fd_(new_socket()), port_(bind_loopback(fd_)) {}

RefusingPort::~RefusingPort() { ::close(fd_); }

RawConnection::RawConnection(int port) : fd_(new_socket()) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd_);
    throw std::runtime_error("RawConnection: connect");
  }
}

RawConnection::~RawConnection() { ::close(fd_); }

bool RawConnection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::optional<std::string> RawConnection::read_until_closed(std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  std::string got;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return got;  // closed (or reset) by the peer
    got.append(buf, static_cast<std::size_t>(n));
  }
}

}  // namespace velmora::testing
