// _enum_windows over a busy desktop: 400 windows from 150 processes, 800 running processes.
// The platform calls are in-memory fakes; BM_PlatformFakesOnly measures what the fakes alone
// cost (copying the list, the process table and the lookups), so the inventory's own time per
// call is the difference. Goal: under 1 ms per call.
#include <benchmark/benchmark.h>

#include <set>
#include <string>
#include <vector>

#include "windows/inventory.h"

namespace velmora {
namespace {

constexpr int kWindows = 400;
constexpr int kOwners = 150;
constexpr int kLiveProcesses = 800;
constexpr std::int64_t kFirstPid = 1000;

// Keys as the window server gives them, sharing state 0 for every fifth owner; a few windows
// belong to the system owners that are never reported.
Json make_window(int i) {
  const std::int64_t pid = kFirstPid + i % kOwners;
  const bool excluded = pid % 5 == 0;
  const char* owner = i % 50 == 1 ? "Window Server" : (i % 50 == 2 ? "Dock" : nullptr);
  Json w = Json::object();
  w["kCGWindowLayer"] = i % 7 == 0 ? 25 : 0;
  w["kCGWindowAlpha"] = i % 3 == 0 ? 0.5 : 1.0;
  w["kCGWindowBounds"] = {{"Height", 600.0}, {"Width", 800.0}, {"X", 10.0 * i}, {"Y", 25.5}};
  w["kCGWindowIsOnscreen"] = i % 2 == 0;
  w["kCGWindowMemoryUsage"] = 1264;
  w["kCGWindowNumber"] = 100 + i;
  w["kCGWindowOwnerName"] = owner != nullptr ? owner : " Application " + std::to_string(pid);
  w["kCGWindowOwnerPID"] = pid;
  w["kCGWindowSharingState"] = excluded ? 0 : 1;
  w["kCGWindowStoreType"] = 1;
  if (i % 4 != 0) w["kCGWindowName"] = "Document " + std::to_string(i);
  return w;
}

struct Desktop {
  Json windows = Json::array();
  std::vector<ProcessEntry> processes;
  std::set<std::int64_t> sticky;
  WindowPlatform platform;

  Desktop() {
    for (int i = 0; i < kWindows; ++i) windows.push_back(make_window(i));
    for (std::int64_t k = 0; k < kLiveProcesses; ++k) {
      processes.push_back({kFirstPid + k, "proc", "/usr/libexec/proc"});
    }
    // Processes that owned an excluded window earlier in the run: historic records.
    for (std::int64_t pid = kFirstPid + 1; pid < kFirstPid + kOwners; pid += 5) sticky.insert(pid);
    platform.copy_window_list = [this](std::uint32_t) { return windows; };
    platform.list_processes = [this] { return processes; };
    platform.lookup_app = [](std::int64_t pid) {
      return pid % 2 == 0 ? AppInfo{"Application", "/Applications/Application.app", true}
                          : AppInfo{};
    };
  }
};

void BM_EnumWindows(benchmark::State& state) {
  Desktop desktop;
  std::size_t records = 0;
  for (auto _ : state) {
    const auto result = _enum_windows(desktop.platform, desktop.sticky);
    records = result.size();
    benchmark::DoNotOptimize(result.data());
  }
  state.counters["records"] = static_cast<double>(records);
}
BENCHMARK(BM_EnumWindows)->Unit(benchmark::kMicrosecond);

void BM_PlatformFakesOnly(benchmark::State& state) {
  Desktop desktop;
  const std::size_t lookups = _enum_windows(desktop.platform, desktop.sticky).size();
  for (auto _ : state) {
    Json list = desktop.platform.copy_window_list(0);
    auto processes = desktop.platform.list_processes();
    for (std::size_t i = 0; i < lookups; ++i) {
      benchmark::DoNotOptimize(desktop.platform.lookup_app(static_cast<std::int64_t>(i)));
    }
    benchmark::DoNotOptimize(list);
    benchmark::DoNotOptimize(processes.data());
  }
}
BENCHMARK(BM_PlatformFakesOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velmora

BENCHMARK_MAIN();
