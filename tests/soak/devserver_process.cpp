#include "devserver_process.h"

#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace velmora::soak {
namespace {

using namespace std::chrono_literals;

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// fork and exec rather than posix_spawn: the server must die with the thread that started it, so
// that a crashed test leaves no server behind. Between fork and exec the child makes only
// async-signal-safe calls on what was prepared before.
pid_t spawn_with_log(const std::vector<std::string>& argv, const std::string& log) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) _exit(127);
  const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(out, STDERR_FILENO) < 0) _exit(127);
  execv(args[0], args.data());
  _exit(127);
}

// The port from the banner line "velmora-devserver listening on https://127.0.0.1:PORT/".
int banner_port(const std::string& log) {
  const std::string mark = "listening on https://127.0.0.1:";
  const auto at = log.find(mark);
  if (at == std::string::npos) return 0;
  return std::atoi(log.c_str() + at + mark.size());
}

}  // namespace

int DevServerProcess::wait_for_banner(pid_t pid) const {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (const int port = banner_port(read_file(log_file()))) return port;
    if (waitpid(pid, nullptr, WNOHANG) == pid) return -1;
    std::this_thread::sleep_for(10ms);
  }
  return 0;
}

void DevServerProcess::start(const std::string& cert, const std::string& key) {
  stop();
  const std::string listen = "127.0.0.1:" + std::to_string(port_);
  // A restart on the same port can race the old socket's release: try a few times.
  for (int attempt = 0; attempt < 5; ++attempt) {
    ++starts_;
    pid_ = spawn_with_log(
        {setup_.program, "--listen", listen, "--tls", cert.empty() ? setup_.cert : cert,
         key.empty() ? setup_.key : key, "--db", setup_.dir + "/events.db", "--session", setup_.sid,
         "--token", setup_.token},
        log_file());
    if (pid_ < 0) throw std::runtime_error("fork failed");
    const int port = wait_for_banner(pid_);
    if (port > 0) {
      port_ = port;
      return;
    }
    if (port == 0) stop();  // neither up nor gone in time
    pid_ = -1;
    std::this_thread::sleep_for(100ms);
  }
  throw std::runtime_error("velmora-devserver did not start:\n" + read_file(log_file()));
}

void DevServerProcess::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

bool DevServerProcess::set_fault(const std::string& mode, int delay_ms) {
  httplib::SSLClient client("127.0.0.1", port_);
  client.set_ca_cert_path(setup_.ca_file.c_str());
  client.set_connection_timeout(5s);
  client.set_read_timeout(10s);
  const nlohmann::json body = {{"mode", mode}, {"delay_ms", delay_ms}};
  const auto res = client.Post("/dev/fault", body.dump(), "application/json");
  return res && res->status == 200;
}

nlohmann::json DevServerProcess::event_log() {
  httplib::SSLClient client("127.0.0.1", port_);
  client.set_ca_cert_path(setup_.ca_file.c_str());
  client.set_read_timeout(30s);
  const auto res = client.Get("/dev/sessions/" + setup_.sid + "/events");
  if (!res || res->status != 200) return nullptr;
  return nlohmann::json::parse(res->body, nullptr, false);
}

}  // namespace velmora::soak
