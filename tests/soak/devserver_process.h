#pragma once
// velmora-devserver as a separate process, so that its threads and memory stay out of the
// measurements taken in the agent's process. Started, switched and read over 127.0.0.1 only.
#include <sys/types.h>

#include <string>

#include <nlohmann/json.hpp>

namespace velmora::soak {

struct DevServerSetup {
  std::string program;     // the velmora-devserver executable
  std::string dir;         // its database and log go here
  std::string sid, token;  // the one session it accepts
  std::string cert, key;   // PEM files of the certificate it presents
  std::string ca_file;     // trust store that vouches for `cert` (for our own control calls)
};

class DevServerProcess {
 public:
  explicit DevServerProcess(DevServerSetup setup) : setup_(std::move(setup)) {}
  ~DevServerProcess() { stop(); }
  DevServerProcess(const DevServerProcess&) = delete;
  DevServerProcess& operator=(const DevServerProcess&) = delete;

  // Starts on a free port the first time and on the same port afterwards; throws when the server
  // does not come up. `cert`/`key` replace the setup's for this run (empty: the setup's).
  void start(const std::string& cert = {}, const std::string& key = {});
  void stop();

  int port() const { return port_; }
  std::string base_url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }

  // Control calls over the trusted certificate; false or null when the server did not answer.
  bool set_fault(const std::string& mode, int delay_ms = 0);
  nlohmann::json event_log();

  // The log of the latest start; each start writes a new one.
  std::string log_file() const {
    return setup_.dir + "/devserver-" + std::to_string(starts_) + ".log";
  }

 private:
  int wait_for_banner(pid_t pid) const;

  DevServerSetup setup_;
  pid_t pid_ = -1;
  int port_ = 0;
  int starts_ = 0;
};

}  // namespace velmora::soak
