// What the environment watch costs per round on this machine: the guest probe's slowest command
// (`ioreg -l`, whose output on a Mac runs to megabytes), the whole guest probe (with its CPU for an
// hour's session had every pass run it), the probe of one session (each command until it has
// answered once: the commands' CPU per session), one process listing, and a session's first pass of
// the tool signatures with the real code-signature reader. Wall time is real time; the commands'
// CPU comes from the children's rusage (child_cpu_ms, per iteration), which the benchmark
// library's own CPU column (this thread only) leaves out.
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <string>

#include "environment/code_identity.h"
#include "environment/processes.h"
#include "environment/signatures.h"
#include "environment/vm_guest.h"
#include "environment/vm_watch.h"
#include "platform/user_home.h"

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
    std::string out = velmora::safe_run_tool({"ioreg", "-l"});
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

// One hour of passes at the default pause.
const int kSessionPasses = static_cast<int>(3600 / velmora::ENV_PASS_PAUSE_SEC);

// The probe that runs every command: what a session cost when every pass ran it afresh. The
// session figure is the commands' CPU of one probe times a session's passes.
void BM_GuestProbe(benchmark::State& state) {
  std::size_t evidence = 0;
  const double before = children_cpu_ms();
  for (auto _ : state) {
    auto result =
        velmora::_detect_vm_guest(velmora::system_tool_runner(), velmora::read_hypervisor_facts);
    evidence = result.second.size();
    benchmark::DoNotOptimize(result);
  }
  set_child_cpu(state, before);
  state.counters["evidence"] = static_cast<double>(evidence);
  state.counters["session_child_cpu_s"] =
      (children_cpu_ms() - before) / 1e3 / static_cast<double>(state.iterations()) * kSessionPasses;
}
BENCHMARK(BM_GuestProbe)->Unit(benchmark::kMillisecond)->UseRealTime();

// The probe of one session as the environment loop runs it: each command until it has answered
// once, the hypervisor flag in every pass. One iteration is a whole session's passes.
void BM_GuestProbeSession(benchmark::State& state) {
  const double before = children_cpu_ms();
  for (auto _ : state) {
    velmora::SessionGuestProbe probe(velmora::system_tool_runner(), velmora::read_hypervisor_facts);
    for (int i = 0; i < kSessionPasses; ++i) benchmark::DoNotOptimize(probe.probe());
  }
  state.counters["passes"] = kSessionPasses;
  state.counters["session_child_cpu_s"] =
      (children_cpu_ms() - before) / 1e3 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_GuestProbeSession)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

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

// A session's first pass with the real signature reader: every process that no name or path test
// matches has its signature read once (the cache answers every later pass), except where reading
// could prompt the user. Each iteration starts with an empty cache, as a session does.
void BM_FirstPassIdentityReads(benchmark::State& state) {
  const std::vector<velmora::ProcessEntry> procs = velmora::_list_processes();
  const std::string home = velmora::user_home_directory();
  long reads = 0;
  std::size_t guarded = 0;
  for (const velmora::ProcessEntry& p : procs) {
    if (velmora::may_prompt_for_folder_access(p.exe, home)) ++guarded;
  }
  for (auto _ : state) {
    velmora::IdentityCache cache(
        [&reads](std::int64_t pid) {
          ++reads;
          return velmora::read_code_signature(pid);
        },
        home);
    const velmora::IdentityLookup identity = cache.as_lookup();
    benchmark::DoNotOptimize(velmora::_detect_vm_host_tools(procs, identity));
    benchmark::DoNotOptimize(velmora::_detect_remote_tools(procs, identity));
  }
  state.counters["processes"] = static_cast<double>(procs.size());
  state.counters["guarded_not_read"] = static_cast<double>(guarded);
  state.counters["reads_first_pass"] =
      static_cast<double>(reads) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FirstPassIdentityReads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
