// What the environment watch costs over a whole session on a real Mac, with the guest probe's
// commands stubbed at their public costs (nothing here runs them): the probe as it ran before,
// all its commands in every pass, against the session probe, which runs each until it has
// answered once, and the whole environment loop of a session (the real process listing of this
// machine, the tool signatures, the probe) at the default pause. A real Mac finds no guest, so
// the hardware overview runs too. The stubs hand the probe a registry text of a real Mac's size,
// so that reading it costs what it costs; each command's own CPU is added from the figures below.
//   bench/guest_session_bench [--passes=N]   (default 1800: one hour at a 2 s pause)
#include <time.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "environment/processes.h"
#include "environment/vm_guest.h"
#include "environment/vm_watch.h"

namespace {

// CPU seconds of one run on a real Mac, from public measurements (macOS platform notes): ioreg -l
// 0.11 s user + 0.31 s system on a 2009 MacBook Pro (iStats #20); system_profiler
// SPHardwareDataType 0.2-0.26 s (palera1n #351, wandb #12680: the higher figure); sysctl -n has no
// public figure: 5 ms, a generous start of a small tool.
constexpr double kIoregCpu = 0.42;
constexpr double kProfilerCpu = 0.26;
constexpr double kSysctlCpu = 0.005;

int g_passes = 1800;

double thread_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// About 3 MB of registry, as a real Mac's "ioreg -l" prints it: a platform device and many
// devices of ordinary names, none of them a hint.
std::string real_mac_registry() {
  std::string text =
      "+-o Root  <class IORegistryEntry, id 0x100000100, retain 35>\n"
      "  +-o J314sAP  <class IOPlatformExpertDevice, id 0x100000110, registered, retain 39>\n"
      "    | {\n"
      "    |   \"manufacturer\" = <\"Apple Inc.\">\n"
      "    |   \"model\" = <\"MacBookPro18,3\">\n"
      "    |   \"compatible\" = <\"J314sAP\",\"MacBookPro18,3\",\"AppleARM\">\n"
      "    | }\n";
  const std::string device =
      "    | +-o AppleUSBHostPort@01100000  <class AppleUSBHostPort, id 0x100000a21, registered, "
      "matched, active, busy 0 (12 ms), retain 14>\n"
      "    |   | {\n"
      "    |   |   \"USB Product Name\" = \"Magic Keyboard with Touch ID\"\n"
      "    |   |   \"USB Vendor Name\" = \"Apple Inc.\"\n"
      "    |   |   \"IOUserClientCreator\" = \"pid 412, WindowServer\"\n"
      "    |   |   \"Device Characteristics\" = {\"Product Name\"=\"APPLE SSD AP1024R\","
      "\"Revision\"=\"387.100.\",\"Medium Type\"=\"Solid State\"}\n"
      "    |   |   \"vendor-id\" = <6b100000>\n"
      "    |   |   \"IOGeneralInterest\" = \"IOCommand is not serializable\"\n"
      "    |   |   \"locationID\" = 17825792\n"
      "    |   | }\n";
  while (text.size() < 3'000'000) text += device;
  return text;
}

// Answers the probe's commands as a real Mac would and counts the CPU they would have cost.
struct StubbedCommands {
  std::string registry = real_mac_registry();
  double cpu = 0;  // seconds the commands would have taken
  velmora::ShellRunner runner() {
    return [this](const std::string& line) -> std::string {
      if (line == "ioreg -l") {
        cpu += kIoregCpu;
        return registry;
      }
      if (line == "system_profiler SPHardwareDataType") {
        cpu += kProfilerCpu;
        return "Hardware:\n\n    Hardware Overview:\n\n      Model Name: MacBook Pro\n"
               "      Model Identifier: MacBookPro18,3\n      Chip: Apple M1 Pro\n";
      }
      cpu += kSysctlCpu;
      if (line == "sysctl -n machdep.cpu.brand_string") return "Apple M1 Pro\n";
      if (line == "sysctl -n hw.model") return "MacBookPro18,3\n";
      return "";
    };
  }
};

velmora::HypervisorFacts real_mac_flag() {
  velmora::HypervisorFacts f;
  f.vmm_present = 0;
  f.arch = velmora::CpuArch::arm64;
  return f;
}

struct SessionFigures {
  double cpu_s = 0;      // in-process CPU plus the commands' own
  double command_s = 0;  // the commands' part
};
SessionFigures g_before;
SessionFigures g_after;
SessionFigures g_loop;

void report(benchmark::State& state, const SessionFigures& f) {
  const double session_s = g_passes * velmora::ENV_PASS_PAUSE_SEC;
  state.counters["session_cpu_s"] = f.cpu_s;
  state.counters["commands_cpu_s"] = f.command_s;
  state.counters["core_percent"] = 100.0 * f.cpu_s / session_s;
}

// Before: every pass ran every command and read its whole output.
void BM_ProbeEveryPassRunsEverything(benchmark::State& state) {
  StubbedCommands commands;
  const velmora::ShellRunner shell = commands.runner();
  double in_process = 0;
  std::int64_t passes = 0;
  for (auto _ : state) {
    const double t0 = thread_cpu_seconds();
    benchmark::DoNotOptimize(velmora::_detect_vm_guest(shell, real_mac_flag));
    in_process += thread_cpu_seconds() - t0;
    ++passes;
  }
  // The passes measured stand for the session's.
  const double per_pass = (in_process + commands.cpu) / static_cast<double>(passes);
  g_before = {per_pass * g_passes, commands.cpu / static_cast<double>(passes) * g_passes};
  report(state, g_before);
}
BENCHMARK(BM_ProbeEveryPassRunsEverything)->Unit(benchmark::kMillisecond)->Iterations(20);

// After: one session's probe, pass after pass.
void BM_SessionProbe(benchmark::State& state) {
  for (auto _ : state) {
    StubbedCommands commands;
    velmora::SessionGuestProbe probe(commands.runner(), real_mac_flag);
    const double t0 = thread_cpu_seconds();
    for (int i = 0; i < g_passes; ++i) benchmark::DoNotOptimize(probe.probe());
    g_after = {thread_cpu_seconds() - t0 + commands.cpu, commands.cpu};
  }
  report(state, g_after);
}
BENCHMARK(BM_SessionProbe)->Unit(benchmark::kMillisecond)->Iterations(1);

// The whole environment loop of a session in simulated time: the probe, this machine's real
// process listing, the tool signatures, the deliveries (accepted at once).
void BM_SessionEnvironmentLoop(benchmark::State& state) {
  for (auto _ : state) {
    StubbedCommands commands;
    auto stop = std::make_shared<velmora::StopEvent>();
    double now = 1e9;
    int passes = 0;
    velmora::EnvWatchDeps deps;
    deps.post = [](const std::string&, const std::string&, const std::string&,
                   const velmora::Json&) { return true; };
    deps.list_processes = velmora::_list_processes;
    deps.shell = commands.runner();
    deps.hypervisor = real_mac_flag;
    deps.extension_events = false;
    deps.clock.wall = [&now] { return now; };
    deps.clock.monotonic = [&now] { return now; };
    deps.clock.sleep = [&now](double s) { now += s; };
    deps.clock.pause = [&](const velmora::StopEvent&, double s) {
      now += s;
      if (++passes >= g_passes) stop->set();
    };
    deps.server_base = "http://127.0.0.1:9/";
    deps.servers = {"http://127.0.0.1:9/"};
    const double t0 = thread_cpu_seconds();
    velmora::vm_watch_loop("S", "T", stop, std::move(deps));
    g_loop = {thread_cpu_seconds() - t0 + commands.cpu, commands.cpu};
  }
  report(state, g_loop);
}
BENCHMARK(BM_SessionEnvironmentLoop)->Unit(benchmark::kMillisecond)->Iterations(1);

void print_summary() {
  const double session_s = g_passes * velmora::ENV_PASS_PAUSE_SEC;
  const auto line = [session_s](const char* what, const SessionFigures& f) {
    std::printf("  %-44s %8.2f s CPU (commands %8.2f s) = %6.3f%% of a core\n", what, f.cpu_s,
                f.command_s, 100.0 * f.cpu_s / session_s);
  };
  std::printf("\nper session of %d passes (%.0f s at a %.1f s pause), commands at public costs:\n",
              g_passes, session_s, velmora::ENV_PASS_PAUSE_SEC);
  line("guest probe, every command every pass", g_before);
  line("guest probe, each command until it answers", g_after);
  line("whole environment loop with the session probe", g_loop);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--passes=", 9) == 0) {
      g_passes = std::max(1, std::atoi(argv[i] + 9));
      for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
      --argc;
      --i;
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  print_summary();
  benchmark::Shutdown();
  return 0;
}
