// velmora-probe replay: a real monitor loop over recorded window lists, against a service.
// Prints each status pair as the loop posts it, and each event with its delivery result; on
// standard error, why an attempt of a delivery or a pass of the loop failed.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <thread>

#include "commands.h"
#include "platform/recorded/window_recording.h"
#include "service_args.h"
#include "windows/agent_loop.h"
#include "windows/inventory.h"
#include "windows/recorded_platform.h"

namespace velmora::probe {
namespace {

volatile std::sig_atomic_t g_interrupted = 0;
extern "C" void on_interrupt(int) { g_interrupted = 1; }

void print_reason(std::string_view reason) {
  std::fprintf(stderr, "velmora-probe replay: %.*s\n", static_cast<int>(reason.size()),
               reason.data());
}

double parse_seconds(const std::string& text) {
  if (text.empty()) return 0.0;
  char* end = nullptr;
  const double s = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || !(s > 0.0) || s > 1e7) {
    throw UsageError{"--seconds: a positive number of seconds"};
  }
  return s;
}

std::shared_ptr<WindowRecording> load_recording(const std::string& path) {
  try {
    return std::make_shared<WindowRecording>(WindowRecording::load(path));
  } catch (const RecordingError& e) {
    throw UsageError{e.what()};
  }
}

// Sets the stop signal at Ctrl-C or once `seconds` (0: never) have passed.
class StopWatcher {
 public:
  StopWatcher(StopEventPtr stop, double seconds)
      : thread_([this, stop = std::move(stop), seconds] { watch(stop, seconds); }) {}
  ~StopWatcher() {
    done_ = true;
    thread_.join();
  }

 private:
  void watch(const StopEventPtr& stop, double seconds) {
    const auto start = std::chrono::steady_clock::now();
    while (!done_) {
      const std::chrono::duration<double> ran = std::chrono::steady_clock::now() - start;
      if (g_interrupted != 0 || (seconds > 0.0 && ran.count() >= seconds)) stop->set();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  std::atomic<bool> done_{false};
  std::thread thread_;
};

MonitorDeps replay_deps(RunState& state, std::shared_ptr<WindowRecording> recording,
                        const DeliveryOptions& delivery) {
  MonitorDeps deps;
  deps.post = [delivery](const std::string& base, const std::string& sid, const std::string& token,
                         const Json& event) {
    const bool delivered = _post_event(base, sid, token, event, delivery);
    std::printf("event %s seq=%lld %s\n", event.at("type").get<std::string>().c_str(),
                static_cast<long long>(event.at("seq").get<std::int64_t>()),
                delivered ? "delivered" : "not delivered");
    std::fflush(stdout);
    return delivered;
  };
  deps.end_session = [delivery](const std::string& server, const std::string& sid,
                                const std::string& token) {
    return _end_session(server, sid, token, delivery);
  };
  deps.enum_windows = [&state, platform = recorded_window_platform(std::move(recording))] {
    return _enum_windows(platform, state.sticky_pids);
  };
  deps.clock = real_clock();
  deps.diagnose = print_reason;
  deps.servers = delivery.servers;
  deps.server_base = base_entry(delivery.servers);
  return deps;
}

}  // namespace

int cmd_replay(const Args& args) {
  const ArgReader reader(
      args,
      {.values = {"--recording", "--sid", "--token", "--servers", "--cacert", "--seconds"},
       .switches = {}});
  const std::string path = reader.required("--recording");
  const std::string sid = required_trimmed(reader, "--sid");
  const std::string token = required_trimmed(reader, "--token");
  DeliveryOptions delivery = delivery_options(reader.value("--servers"), reader.value("--cacert"));
  delivery.diagnose = print_reason;
  const double seconds = parse_seconds(reader.value("--seconds"));
  RunState state;
  MonitorDeps deps = replay_deps(state, load_recording(path), delivery);

  bool connected = false;
  const auto stop = std::make_shared<StopEvent>();
  std::signal(SIGINT, on_interrupt);
  {
    StopWatcher watcher(stop, seconds);
    agent_loop(
        sid, token, stop,
        [&](StatusVariant variant, const std::string& text) {
          if (variant == StatusVariant::kSuccess) connected = true;
          std::printf("status %s %s\n", std::string(variant_name(variant)).c_str(), text.c_str());
          std::fflush(stdout);
        },
        state, std::move(deps));
  }
  std::signal(SIGINT, SIG_DFL);
  return connected ? 0 : 1;
}

}  // namespace velmora::probe
