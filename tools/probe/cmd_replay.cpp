// velmora-probe replay: a real monitor loop over recorded window lists, against a service.
// Prints each status pair as the loop posts it, and each event with its delivery result (and,
// when not delivered, why its last attempt failed); on standard error, why each attempt of a
// delivery or a pass of the loop failed. --loop plays the recording again and again, --environment
// adds the environment watch of this machine, as the agent's second thread runs it. The
// recording's audio and camera facts, when it holds them, go through an environment watch too.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "commands.h"
#include "environment/vm_watch.h"
#include "platform/recorded/display_playback.h"
#include "platform/recorded/media_recording.h"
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

// Delivers through the agent's delivery and prints the outcome: "event NEW seq=3 delivered", or
// "... not delivered (legacy event on URL: no connection)" with the reason of its last attempt.
// Events of the environment watch carry no seq.
PostFn printing_post(const DeliveryOptions& delivery) {
  return [delivery](const std::string& base, const std::string& sid, const std::string& token,
                    const Json& event) {
    std::string last_reason;
    DeliveryOptions opt = delivery;
    opt.diagnose = [&last_reason](std::string_view reason) {
      print_reason(reason);
      last_reason = reason;
    };
    const PostResult result = post_event_result(base, sid, token, event, opt);
    std::string line = "event " + event.at("type").get<std::string>();
    if (event.contains("seq"))
      line += " seq=" + std::to_string(event.at("seq").get<std::int64_t>());
    line += result.delivered ? " delivered" : " not delivered";
    if (!result.delivered && !last_reason.empty()) line += " (" + last_reason + ")";
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    return result;
  };
}

// With --loop: "round N" when the recording starts again from its first frame.
std::function<std::vector<WindowRecord>()> printing_rounds(
    std::function<std::vector<WindowRecord>()> inventory,
    std::shared_ptr<WindowRecording> recording, bool print_rounds) {
  return [inventory = std::move(inventory), recording = std::move(recording), print_rounds,
          printed = std::size_t{0}]() mutable {
    auto records = inventory();
    if (print_rounds && recording->round() != printed) {
      printed = recording->round();
      std::printf("round %zu\n", printed);
      std::fflush(stdout);
    }
    return records;
  };
}

MonitorDeps replay_deps(RunState& state, std::shared_ptr<WindowRecording> recording,
                        const DeliveryOptions& delivery, bool loop) {
  MonitorDeps deps;
  deps.post = printing_post(delivery);
  deps.end_session = [delivery](const std::string& server, const std::string& sid,
                                const std::string& token) {
    return _end_session(server, sid, token, delivery);
  };
  recording->set_looping(loop);
  // The recording's owner facts play as they were recorded: nothing is read from disk here.
  use_window_platform(deps, recorded_window_platform(recording), state,
                      [](std::string_view) { return false; });
  deps.enum_windows = printing_rounds(std::move(deps.enum_windows), std::move(recording), loop);
  deps.clock = real_clock();
  deps.diagnose = print_reason;
  deps.servers = delivery.servers;
  deps.server_base = base_entry(delivery.servers);
  return deps;
}

// The environment watch beside the monitor loop, delivering to the same session through the same
// servers; it stops with the monitor loop's stop signal. With `live`, this machine's process list
// and guest probe, as the agent's second thread runs them; without, it lists no process and runs
// no command. The audio and camera facts come from the recording when it holds them, at the
// window list's pace (frame N at N seconds; with `loop` round and round), else from this machine
// with `live`; so do the displays. Not started when neither gives it anything to do.
std::thread start_environment_watch(const std::string& sid, const std::string& token,
                                    const StopEventPtr& stop, const DeliveryOptions& delivery,
                                    bool live, const WindowRecording& recording, bool loop) {
  auto media = std::make_shared<MediaReplay>(MediaReplay::of(recording));
  auto displays = std::make_shared<DisplayPlayback>(recording.frames());
  EnvWatchDeps deps = default_env_watch_deps();
  if (!live) {
    if ((media->empty() && displays->empty()) || !deps.extension_events) return {};
    deps.list_processes = [] { return std::vector<ProcessEntry>{}; };
    deps.shell = [](const std::string&) { return std::string(); };
    deps.hypervisor = nullptr;
    deps.code_signature = nullptr;
    deps.read_media = nullptr;
    deps.list_displays = nullptr;
    deps.display_report = nullptr;
  }
  if (!displays->empty()) {
    deps.list_displays = [displays, loop, start = std::chrono::steady_clock::now()] {
      const std::chrono::duration<double> since = std::chrono::steady_clock::now() - start;
      return displays->at(since.count(), loop);
    };
    deps.display_report = [displays] { return displays->report(); };
  }
  if (!media->empty()) {
    deps.read_media = [media, loop, start = std::chrono::steady_clock::now()] {
      const std::chrono::duration<double> since = std::chrono::steady_clock::now() - start;
      return media->at(since.count(), loop);
    };
  }
  deps.post = printing_post(delivery);
  deps.servers = delivery.servers;
  deps.server_base = base_entry(delivery.servers);
  deps.diagnose = print_reason;
  return std::thread([sid, token, stop, deps = std::move(deps)]() mutable {
    vm_watch_loop(sid, token, stop, std::move(deps));
  });
}

}  // namespace

int cmd_replay(const Args& args) {
  const ArgReader reader(args,
                         {.values = {"--recording", "--sid", "--token", "--token-file", "--servers",
                                     "--cacert", "--seconds"},
                          .switches = {"--loop", "--environment"}},
                         {"--pin"});
  const std::string path = reader.required("--recording");
  const std::string sid = required_trimmed(reader, "--sid");
  const std::string token = required_token(reader);
  DeliveryOptions delivery = delivery_options(reader);
  delivery.diagnose = print_reason;
  const double seconds = parse_seconds(reader.value("--seconds"));
  RunState state;
  const std::shared_ptr<WindowRecording> recording = load_recording(path);
  MonitorDeps deps = replay_deps(state, recording, delivery, reader.has("--loop"));

  bool connected = false;
  const auto stop = std::make_shared<StopEvent>();
  std::signal(SIGINT, on_interrupt);
  std::signal(SIGTERM, on_interrupt);
  {
    StopWatcher watcher(stop, seconds);
    std::thread environment = start_environment_watch(
        sid, token, stop, delivery, reader.has("--environment"), *recording, reader.has("--loop"));
    agent_loop(
        sid, token, stop,
        [&](StatusVariant variant, const std::string& text) {
          if (variant == StatusVariant::kSuccess) connected = true;
          std::printf("status %s %s\n", std::string(variant_name(variant)).c_str(), text.c_str());
          std::fflush(stdout);
        },
        state, std::move(deps));
    // A handshake that failed leaves the stop signal alone: the environment watch ends with it.
    stop->set();
    if (environment.joinable()) environment.join();
  }
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  return connected ? 0 : 1;
}

}  // namespace velmora::probe
