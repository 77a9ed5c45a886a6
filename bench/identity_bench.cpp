// One steady pass of the tool signatures over 500 processes that all ran in the previous pass,
// with and without the code-signature identity tests. With them, every process that no name or
// path test catches asks the identity cache, which must answer from memory: the signature reader
// is counted, and "reads_per_pass" should be 0.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "environment/code_identity.h"
#include "environment/signatures.h"

namespace {

using velmora::CodeSignature;
using velmora::ProcessEntry;

constexpr int kProcesses = 500;

// Names and paths shaped like a Mac's: bundles, daemons, helpers; none of them a tool.
std::vector<ProcessEntry> steady_listing() {
  std::vector<ProcessEntry> procs;
  for (int i = 0; i < kProcesses; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 3) {
      case 0:
        procs.push_back({1000 + i, "Helper " + n,
                         "/Applications/App" + n + ".app/Contents/Frameworks/Helper " + n +
                             ".app/Contents/MacOS/Helper " + n});
        break;
      case 1:
        procs.push_back({1000 + i, "daemon" + n, "/usr/libexec/daemon" + n});
        break;
      default:
        procs.push_back({1000 + i, "agent" + n,
                         "/System/Library/PrivateFrameworks/Frame" + n + ".framework/agent" + n});
    }
  }
  return procs;
}

void BM_PassNamesAndPaths(benchmark::State& state) {
  const std::vector<ProcessEntry> procs = steady_listing();
  for (auto _ : state) {
    benchmark::DoNotOptimize(velmora::_detect_vm_host_tools(procs));
    benchmark::DoNotOptimize(velmora::_detect_remote_tools(procs));
  }
  state.counters["processes"] = kProcesses;
}

void BM_PassWithIdentity(benchmark::State& state) {
  const std::vector<ProcessEntry> procs = steady_listing();
  long reads = 0;
  velmora::IdentityCache cache([&reads](std::int64_t pid) {
    ++reads;
    return CodeSignature{"ABCDE12345", "com.example.app" + std::to_string(pid), false};
  });
  const velmora::IdentityLookup identity = cache.as_lookup();
  // The pass before: every process is new and read once.
  velmora::_detect_vm_host_tools(procs, identity);
  velmora::_detect_remote_tools(procs, identity);
  cache.forget_gone(procs);
  const long reads_before = reads;
  for (auto _ : state) {
    benchmark::DoNotOptimize(velmora::_detect_vm_host_tools(procs, identity));
    benchmark::DoNotOptimize(velmora::_detect_remote_tools(procs, identity));
    cache.forget_gone(procs);
  }
  state.counters["processes"] = kProcesses;
  state.counters["reads_first_pass"] = static_cast<double>(reads_before);
  state.counters["reads_per_pass"] =
      static_cast<double>(reads - reads_before) / static_cast<double>(state.iterations());
}

BENCHMARK(BM_PassNamesAndPaths)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PassWithIdentity)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
