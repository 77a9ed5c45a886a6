// velmora-devserver: a local monitoring service for developing and demonstrating the agent.
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>  // mkdtemp on macOS

#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "auth.h"
#include "cli.h"
#include "server.h"

namespace {

using namespace velmora::devserver;

// The folder of the default database: only this user can enter it, so the events are not shared
// with other users, and it goes with everything in it when the server stops or fails to start.
class TemporaryFolder {
 public:
  TemporaryFolder()
      : path_((std::filesystem::temp_directory_path() / "velmora-devserver-XXXXXX").string()) {
    if (mkdtemp(path_.data()) == nullptr) {
      throw std::runtime_error("cannot create a temporary folder");
    }
  }
  ~TemporaryFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

bool is_loopback_host(const std::string& host) {
  return host == "localhost" || host.rfind("127.", 0) == 0 || host == "::1";
}

void print_banner(const CliOptions& cli, const DevServer& server, bool temporary_db) {
  std::cout << "velmora-devserver listening on " << server.base_url() << "\n"
            << "  dashboard: " << server.base_url() << "\n"
            << "  database:  " << cli.server.db_path
            << (temporary_db ? " (temporary: removed when the server stops)" : "") << "\n";
  // Made-up sessions come first in the list. Their tokens are the one thing ever shown: the
  // developer has to type them into the agent.
  const std::size_t made_up = cli.demo_names.size();
  for (std::size_t i = 0; i < made_up; ++i) {
    const auto& s = cli.server.sessions[i];
    std::cout << "  demo session\n    Session ID: " << s.sid << "\n    Token:      " << s.token
              << "\n";
  }
  if (cli.server.sessions.size() > made_up) {
    std::cout << "  sessions:";
    for (std::size_t i = made_up; i < cli.server.sessions.size(); ++i) {
      std::cout << " " << cli.server.sessions[i].sid;
    }
    std::cout << " (tokens as given)\n";
  }
  if (!is_loopback_host(cli.server.host)) {
    std::cout << "  warning: serving beyond this machine (" << cli.server.host << ")\n";
  }
  std::cout << std::flush;
}

// Waits on the main thread for Ctrl-C or a termination request; the server's threads never see
// the signals because they are blocked before any thread starts.
int wait_for_stop_signal(const sigset_t& set) {
  int sig = 0;
  sigwait(&set, &sig);
  return sig;
}

}  // namespace

int main(int argc, char** argv) {
  CliOptions cli;
  try {
    cli = parse_cli(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const CliError& e) {
    std::cerr << "velmora-devserver: " << e.what() << "\n" << kUsageHint;
    return 2;
  }
  if (cli.show_help) {
    std::cout << kUsage;
    return 0;
  }
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  try {
    std::vector<SessionCredentials> made_up;
    for (const auto& name : cli.demo_names)
      made_up.push_back({name + "-" + random_hex(4), random_hex(16)});
    cli.server.sessions.insert(cli.server.sessions.begin(), made_up.begin(), made_up.end());
    // Declared before the server, so the database is closed before its folder goes.
    std::optional<TemporaryFolder> temporary;
    if (cli.server.db_path.empty()) {
      cli.server.db_path = temporary.emplace().path() + "/events.db";
    }
    DevServer server(cli.server);
    server.start();
    print_banner(cli, server, temporary.has_value());
    const int sig = wait_for_stop_signal(stop_signals);
    std::cout << "velmora-devserver: stopping (signal " << sig << ")" << std::endl;
    server.stop();
  } catch (const std::exception& e) {
    std::cerr << "velmora-devserver: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
