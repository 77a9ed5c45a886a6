// A full process listing with 1,000 extra processes running, four ways side by side:
//   iter_processes  the agent's listing (/proc back end, lazy sequence)
//   floor           a bare loop that reads only pid, comm and the exe link from /proc
//   ps_fallback     the agent's `ps -axo pid=,comm=` fallback, output parsed
//   psutil          python3-psutil's process_iter(['pid','name','exe']), timed inside Python so
//                   that interpreter start-up and import are not counted
// The goal: iter_processes at least 10x faster than psutil and within 2x of the floor.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <stdexcept>

#include "environment/processes.h"
#include "platform/command.h"

extern char** environ;

namespace {

using velmora::ProcessEntry;

constexpr int kExtraProcesses = 1000;

// Starts `sleep 600` children and ends and reaps them all when it goes.
class ExtraProcesses {
 public:
  explicit ExtraProcesses(int count) {
    char sleep_arg[] = "sleep";
    char secs[] = "600";
    char* argv[] = {sleep_arg, secs, nullptr};
    for (int i = 0; i < count; ++i) {
      pid_t pid = 0;
      if (posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ) != 0) break;
      pids_.push_back(pid);
    }
  }
  ExtraProcesses(const ExtraProcesses&) = delete;
  ExtraProcesses& operator=(const ExtraProcesses&) = delete;
  ~ExtraProcesses() {
    for (pid_t pid : pids_) ::kill(pid, SIGKILL);
    for (pid_t pid : pids_) ::waitpid(pid, nullptr, 0);
  }
  std::size_t size() const { return pids_.size(); }

 private:
  std::vector<pid_t> pids_;
};

void BM_IterProcesses(benchmark::State& state) {
  std::size_t count = 0;
  for (auto _ : state) {
    count = 0;
    for (const ProcessEntry& e : velmora::_iter_processes()) {
      auto pid = e.pid;  // Google Benchmark 1.8 deprecates DoNotOptimize on a const value
      benchmark::DoNotOptimize(pid);
      ++count;
    }
  }
  state.counters["processes"] = static_cast<double>(count);
}

// The least any /proc listing of these three values can do.
std::size_t floor_listing() {
  DIR* dir = ::opendir("/proc");
  if (dir == nullptr) return 0;
  std::size_t count = 0;
  char path[64];
  char comm[64];
  char exe[4096];
  while (const dirent* d = ::readdir(dir)) {
    if (d->d_name[0] < '0' || d->d_name[0] > '9') continue;
    const long pid = std::strtol(d->d_name, nullptr, 10);
    std::snprintf(path, sizeof path, "/proc/%ld/comm", pid);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    ssize_t n = 0;
    if (fd >= 0) {
      n = ::read(fd, comm, sizeof comm);
      ::close(fd);
    }
    std::snprintf(path, sizeof path, "/proc/%ld/exe", pid);
    const ssize_t m = ::readlink(path, exe, sizeof exe);
    benchmark::DoNotOptimize(n + m);
    ++count;
  }
  ::closedir(dir);
  return count;
}

void BM_Floor(benchmark::State& state) {
  std::size_t count = 0;
  for (auto _ : state) count = floor_listing();
  state.counters["processes"] = static_cast<double>(count);
}

double cpu_seconds(int who) {
  rusage u{};
  ::getrusage(who, &u);
  const auto sec = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return sec(u.ru_utime) + sec(u.ru_stime);
}

// The `ps` child does most of the work here, so its CPU time is counted too.
void BM_PsFallback(benchmark::State& state) {
  velmora::ProcessSources sources = velmora::live_process_sources();
  sources.open_enumeration = []() -> std::unique_ptr<velmora::ProcessEnumeration> {
    throw std::runtime_error("use the fallback");
  };
  std::size_t count = 0;
  const double cpu_before = cpu_seconds(RUSAGE_SELF) + cpu_seconds(RUSAGE_CHILDREN);
  for (auto _ : state) {
    count = 0;
    for (const ProcessEntry& e : velmora::_iter_processes(sources)) {
      auto pid = e.pid;  // Google Benchmark 1.8 deprecates DoNotOptimize on a const value
      benchmark::DoNotOptimize(pid);
      ++count;
    }
  }
  const double cpu = cpu_seconds(RUSAGE_SELF) + cpu_seconds(RUSAGE_CHILDREN) - cpu_before;
  state.counters["processes"] = static_cast<double>(count);
  state.counters["cpu_us"] = cpu * 1e6 / static_cast<double>(state.iterations());
}

// One Python run: a first listing (psutil builds its process cache), then the mean of several
// full listings, in wall-clock and in CPU seconds. Interpreter start-up and import are not counted.
const char* const kPsutilScript = R"(
import time, psutil
def listing():
    n = 0
    for p in psutil.process_iter(['pid', 'name', 'exe']):
        n += 1
    return n
t0 = time.perf_counter(); listing(); t1 = time.perf_counter()
runs = 5
c1 = time.process_time()
for _ in range(runs): listing()
t2 = time.perf_counter(); c2 = time.process_time()
print(t1 - t0, (t2 - t1) / runs, (c2 - c1) / runs)
)";

void BM_Psutil(benchmark::State& state) {
  double first = 0;
  double cpu = 0;
  for (auto _ : state) {
    const velmora::CommandResult r = velmora::run_command({"/usr/bin/python3", "-c", kPsutilScript},
                                                          true, std::chrono::minutes(1));
    double wall = 0;
    std::istringstream in(r.output);
    if (r.exit_status != 0 || !(in >> first >> wall >> cpu)) {
      state.SkipWithError("python3-psutil is not available");
      return;
    }
    state.SetIterationTime(wall);
  }
  state.counters["first_listing_us"] = first * 1e6;
  state.counters["cpu_us"] = cpu * 1e6;
}

BENCHMARK(BM_IterProcesses)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_Floor)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_PsFallback)->Unit(benchmark::kMicrosecond)->Iterations(20);
BENCHMARK(BM_Psutil)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(3);

// Google Benchmark 1.8 replaced Run::error_occurred with Run::skipped (zero when the run went
// through); Debian ships 1.7, Homebrew a newer one.
template <typename Run>
bool run_failed(const Run& r) {
  if constexpr (requires { r.skipped; }) {
    return static_cast<int>(r.skipped) != 0;
  } else {
    return r.error_occurred;
  }
}

// Prints the usual table and keeps each benchmark's time per listing for the ratios. Wall-clock
// time suffers when other work shares the CPU; CPU time is the steadier comparison. With
// repetitions the library adds aggregate rows (mean, median, standard deviation, coefficient of
// variation) after the repetitions: the ratios come from the median, the others are skipped.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (run_failed(r) || !counts_for_ratio(r)) continue;
      Times& t = times_[r.run_name.function_name];
      t.wall = r.GetAdjustedRealTime();
      auto cpu = r.counters.find("cpu_us");  // measured by the benchmark itself
      t.cpu = cpu != r.counters.end() ? cpu->second.value : r.GetAdjustedCPUTime();
    }
  }
  void print_ratios() const {
    const Times ours = get("BM_IterProcesses");
    if (ours.wall <= 0 || ours.cpu <= 0) return;
    std::printf("\nratios, wall-clock / CPU (goal: psutil >= 10x iter, iter <= 2x floor):\n");
    print("iter_processes / floor ", ours, get("BM_Floor"));
    print("psutil / iter_processes", get("BM_Psutil"), ours);
    print("ps / iter_processes    ", get("BM_PsFallback"), ours);
    // What any /proc listing of these values could reach against psutil on this machine.
    print("psutil / floor         ", get("BM_Psutil"), get("BM_Floor"));
  }

 private:
  struct Times {
    double wall = 0;
    double cpu = 0;
  };
  Times get(const std::string& name) const {
    auto it = times_.find(name);
    return it == times_.end() ? Times{} : it->second;
  }
  static void print(const char* label, Times a, Times b) {
    if (b.wall <= 0 || b.cpu <= 0 || a.wall <= 0) return;
    std::printf("  %s = %6.2f / %6.2f\n", label, a.wall / b.wall, a.cpu / b.cpu);
  }

  // A single run, a repetition (the median that follows replaces it), or the median itself.
  static bool counts_for_ratio(const Run& r) {
    return r.run_type != Run::RT_Aggregate || r.aggregate_name == "median";
  }

  std::map<std::string, Times> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ExtraProcesses extra(kExtraProcesses);
  std::printf("extra processes running: %zu\n", extra.size());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  benchmark::Shutdown();
  return 0;
}
