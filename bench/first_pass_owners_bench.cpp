// A monitor session's first pass with the extension events on: the inventory of a desktop where
// every window is excluded from capture (two per process), then the "WINDOW_OWNER" event of each
// owner, all new in that pass. The owner events read the facts of the pass's window list; the
// complexity fit over the window counts shows how the pass grows with them (goal: linear).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "windows/agent_loop.h"

namespace velmora {
namespace {

constexpr std::int64_t kFirstPid = 1000;

Json make_window(std::int64_t i) {
  Json w = Json::object();
  w["kCGWindowLayer"] = i % 7 == 0 ? 25 : 0;
  w["kCGWindowAlpha"] = i % 3 == 0 ? 0.5 : 1.0;
  w["kCGWindowBounds"] = {{"Height", 600.0}, {"Width", 800.0}, {"X", 10.0}, {"Y", 25.5}};
  w["kCGWindowIsOnscreen"] = i % 2 == 0;
  w["kCGWindowNumber"] = 100 + i;
  w["kCGWindowOwnerName"] = "Application " + std::to_string(kFirstPid + i / 2);
  w["kCGWindowOwnerPID"] = kFirstPid + i / 2;
  w["kCGWindowSharingState"] = 0;
  w["kCGWindowName"] = "Panel " + std::to_string(i);
  return w;
}

void BM_FirstPassWithOwnerEvents(benchmark::State& state) {
  const std::int64_t windows = state.range(0);
  Json list = Json::array();
  std::vector<ProcessEntry> processes;
  for (std::int64_t i = 0; i < windows; ++i) list.push_back(make_window(i));
  for (std::int64_t k = 0; k < windows / 2; ++k) {
    processes.push_back({kFirstPid + k, "app", "/Applications/App.app/Contents/MacOS/App"});
  }
  WindowPlatform platform;
  platform.copy_window_list = [&list](std::uint32_t) { return list; };
  platform.list_processes = [&processes] { return processes; };
  platform.lookup_app = [](std::int64_t) { return AppInfo{"App", "/Applications/App.app", true}; };
  std::size_t events = 0;
  for (auto _ : state) {
    // A new session: nothing known yet, so every owner is new.
    RunState run;
    MonitorDeps deps;
    deps.extension_events = true;
    use_window_platform(deps, platform, run, nullptr);
    const std::vector<WindowRecord> records = deps.enum_windows();
    events = 0;
    for (const WindowRecord& r : records) {
      benchmark::DoNotOptimize(deps.window_owner(1.0, r));
      ++events;
    }
  }
  state.counters["owner_events"] = static_cast<double>(events);
  state.SetComplexityN(windows);
}
BENCHMARK(BM_FirstPassWithOwnerEvents)
    ->Arg(400)
    ->Arg(1600)
    ->Arg(6400)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace
}  // namespace velmora

BENCHMARK_MAIN();
