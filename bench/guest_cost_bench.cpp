// What the environment watch costs per round on this machine: the guest probe's slowest command
// (`ioreg -l`, whose output on a Mac runs to megabytes and which the probe runs uncached every
// round), the whole guest probe, and one process listing. Wall time is real time; the commands'
// CPU comes from the children's rusage (child_cpu_ms, per iteration), which the benchmark
// library's own CPU column (this thread only) leaves out.
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <string>

#include "environment/processes.h"
#include "environment/vm_guest.h"

namespace {

double children_cpu_ms() {
  rusage ru{};
  getrusage(RUSAGE_CHILDREN, &ru);
  const auto ms = [](const timeval& tv) {
    return static_cast<double>(tv.tv_sec) * 1e3 + static_cast<double>(tv.tv_usec) / 1e3;
  };
  return ms(ru.ru_utime) + ms(ru.ru_stime);
}

void set_child_cpu(benchmark::State& state, double before_ms) {
  state.counters["child_cpu_ms"] =
      benchmark::Counter(children_cpu_ms() - before_ms, benchmark::Counter::kAvgIterations);
}

void BM_IoregList(benchmark::State& state) {
  std::size_t bytes = 0;
  const double before = children_cpu_ms();
  for (auto _ : state) {
    std::string out = velmora::safe_run(velmora::kViaShell, "ioreg -l");
    bytes = out.size();
    benchmark::DoNotOptimize(out);  // non-const: Google Benchmark 1.8 deprecates the const form
  }
  set_child_cpu(state, before);
  if (bytes == 0) {
    state.SkipWithError("ioreg -l printed nothing (not a Mac)");
    return;
  }
  state.counters["output_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_IoregList)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GuestProbe(benchmark::State& state) {
  std::size_t evidence = 0;
  const double before = children_cpu_ms();
  for (auto _ : state) {
    auto result = velmora::_detect_vm_guest(
        [](const std::string& cmd) { return velmora::safe_run(velmora::kViaShell, cmd); });
    evidence = result.second.size();
    benchmark::DoNotOptimize(result);
  }
  set_child_cpu(state, before);
  state.counters["evidence"] = static_cast<double>(evidence);
}
BENCHMARK(BM_GuestProbe)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProcessListing(benchmark::State& state) {
  std::size_t count = 0;
  const double before = children_cpu_ms();
  for (auto _ : state) {
    std::vector<velmora::ProcessEntry> procs = velmora::_list_processes();
    count = procs.size();
    benchmark::DoNotOptimize(procs);
  }
  set_child_cpu(state, before);
  state.counters["processes"] = static_cast<double>(count);
}
BENCHMARK(BM_ProcessListing)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
