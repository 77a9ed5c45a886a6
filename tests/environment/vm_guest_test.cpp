#include <map>

#include <gtest/gtest.h>

#include "environment/vm_guest.h"
#include "environment/vm_watch.h"
#include "fakes/caller_environment.h"
#include "fakes/guest_commands.h"

namespace velmora {
namespace {

const std::string& kCpu = testing::kCpuBrandLine;
const std::string& kModel = testing::kHwModelLine;
const std::string& kIoreg = testing::kIoregLine;
const std::string& kProfiler = testing::kProfilerLine;

// Answers each command line from a table ("" for any other) and records the order of calls.
struct FakeShell {
  std::map<std::string, std::string> outputs;
  std::vector<std::string> calls;
  ShellRunner runner() {
    return [this](const std::string& cmd) {
      calls.push_back(cmd);
      auto it = outputs.find(cmd);
      return it == outputs.end() ? std::string() : it->second;
    };
  }
};

using Evidence = std::vector<std::string>;

// The platform device of "ioreg -l" with one identity property.
std::string platform(const std::string& property) {
  return "+-o Root  <class IORegistryEntry, id 0x100000100, retain 30>\n"
         "  +-o Mac  <class IOPlatformExpertDevice, id 0x100000110, registered, retain 33>\n"
         "    | {\n    |   " +
         property + "\n    | }\n";
}

TEST(DetectVmGuest, SourcesInOrderAndProfilerOnlyWhenTheOthersFoundNothing) {
  const struct {
    std::map<std::string, std::string> outputs;
    Evidence want;
    bool profiler_runs;
  } cases[] = {
      {{}, {}, true},
      {{{kModel, "VMware-Model\n"}, {kIoreg, platform(R"("manufacturer" = <"VMware, Inc.">)")}},
       {"hw_model:vmware-model", "ioreg_contains:vmware"},
       false},
      {{{kCpu, "  Intel(R) Core(TM) QEMU Virtual CPU  \n"}},
       {"cpu_brand:intel(r) core(tm) qemu virtual cpu"},
       false},
      // CPU brand before hardware model, each with its own first hint.
      {{{kCpu, "KVM processor"}, {kModel, "Parallels-ARM"}},
       {"cpu_brand:kvm processor", "hw_model:parallels-arm"},
       false},
      {{{kProfiler, "Model Name: Parallels Virtual Platform"}},
       {"system_profiler_contains:parallels"},
       true},
      // The list order of the hints decides, not their position in the text.
      {{{kIoreg, platform(R"("model" = <"QEMU first, then VMware">)")}},
       {"ioreg_contains:vmware"},
       false},
      {{{kIoreg, platform(R"("product-name" = <"KVM">)")}, {kProfiler, "VirtualBox"}},
       {"ioreg_contains:kvm"},
       false},
      // Apple's virtualisation framework.
      {{{kModel, "VirtualMac2,1\n"}, {kIoreg, platform(R"("model" = <"VirtualMac2,1">)")}},
       {"hw_model:virtualmac2,1", "ioreg_contains:virtualmac"},
       false},
      {{{kCpu, "Apple M2 Pro"}, {kModel, "Mac14,12"}, {kIoreg, "AppleARMPE"}}, {}, true},
  };
  for (const auto& c : cases) {
    FakeShell shell{c.outputs, {}};
    const auto [detected, evidence] = _detect_vm_guest(shell.runner());
    EXPECT_EQ(evidence, c.want);
    EXPECT_EQ(detected, !c.want.empty());
    Evidence order = {kCpu, kModel, kIoreg};
    if (c.profiler_runs) order.push_back(kProfiler);
    EXPECT_EQ(shell.calls, order);
  }
}

// On Apple silicon: the flag alone.
HypervisorFacts arm64(std::optional<std::int64_t> vmm) {
  return {vmm, std::nullopt, std::nullopt, CpuArch::arm64};
}

// kern.hv_vmm_present comes after every command source, so their items keep their place, and the
// hardware overview still runs when the quick commands found nothing.
TEST(DetectVmGuest, HypervisorFlagComesLast) {
  const struct {
    std::map<std::string, std::string> outputs;
    std::optional<std::int64_t> hv;
    Evidence want;
  } cases[] = {
      {{{kModel, "VMware7,1"}, {kIoreg, platform(R"("model" = <"VMware7,1">)")}},
       1,
       {"hw_model:vmware7,1", "ioreg_contains:vmware", "hv_vmm_present:1"}},
      {{{kProfiler, "Parallels Virtual Platform"}},
       1,
       {"system_profiler_contains:parallels", "hv_vmm_present:1"}},
      {{{kModel, "Mac14,12"}}, 1, {"hv_vmm_present:1"}},  // a guest that hides its model
      {{{kModel, "Mac14,12"}}, 0, {}},
      {{{kModel, "Mac14,12"}}, std::nullopt, {}},  // no such variable (Linux, old macOS)
  };
  for (const auto& c : cases) {
    FakeShell shell{c.outputs, {}};
    int reads = 0;
    const HypervisorFactsReader facts = [&] {
      ++reads;
      return arm64(c.hv);
    };
    const auto [detected, evidence] = _detect_vm_guest(shell.runner(), facts);
    EXPECT_EQ(evidence, c.want);
    EXPECT_EQ(detected, !c.want.empty());
    EXPECT_EQ(reads, 1);
  }
}

// A patcher for unsupported Intel Macs sets kern.hv_vmm_present on real hardware; a hypervisor
// also shows its guests the VMM CPU feature. On Intel both are needed, on Apple silicon (and in an
// Intel process that Rosetta runs there) the flag is enough.
TEST(HypervisorFlag, CountsOnIntelOnlyWithTheVmmFeature) {
  const std::string intel_real = "FPU VME DE PSE TSC MSR PAE VMX EST TM2 SSSE3 FMA CX16 AVX1.0";
  const std::string intel_guest = "FPU VME DE PSE TSC MSR PAE SSSE3 FMA CX16 AVX1.0 VMM";
  const struct {
    const char* name;
    HypervisorFacts facts;
    bool counts;
  } cases[] = {
      {"Apple silicon guest", arm64(1), true},
      {"Apple silicon, real", arm64(0), false},
      {"Apple silicon, no such variable", arm64(std::nullopt), false},
      {"Intel guest", {1, intel_guest, 0, CpuArch::x86_64}, true},
      {"Intel guest, no translation variable",
       {1, intel_guest, std::nullopt, CpuArch::x86_64},
       true},
      {"patched real Intel Mac", {1, intel_real, 0, CpuArch::x86_64}, false},
      {"patched real Intel Mac, translation variable unreadable",
       {1, intel_real, std::nullopt, CpuArch::x86_64},
       false},
      {"Intel, features unreadable", {1, std::nullopt, 0, CpuArch::x86_64}, false},
      {"Intel, VMM feature without the flag", {0, intel_guest, 0, CpuArch::x86_64}, false},
      {"VMM only inside a longer word", {1, "FPU XVMM VMMX", 0, CpuArch::x86_64}, false},
      {"VMM at the start, tab-separated", {1, "VMM\tFPU", 0, CpuArch::x86_64}, true},
      {"Intel process under Rosetta on Apple silicon", {1, std::nullopt, 1, CpuArch::x86_64}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hypervisor_flag_counts(c.facts), c.counts);
    FakeShell shell{{{kModel, "Mac14,12"}}, {}};
    const auto [detected, evidence] = _detect_vm_guest(shell.runner(), [&] { return c.facts; });
    EXPECT_EQ(evidence, c.counts ? Evidence{"hv_vmm_present:1"} : Evidence{});
  }
}

// The candidate starts the agent from a terminal with a stand-in ioreg (and sysctl) first on the
// search path, printing what a real Mac prints, to hide a virtual machine. The probe runs the
// tools of its table whatever the search path holds.
TEST(SystemToolRunner, StandInsOnTheSearchPathChangeNothing) {
  testing::TempFolder system;  // the tools of the table: they see a guest
  system.write("ioreg", "#!/bin/sh\necho '+-o VirtualBox  <class IOPlatformExpertDevice>'\n", true);
  system.write("sysctl", "#!/bin/sh\n[ \"$2\" = hw.model ] && echo VMware7,1\nexit 0\n", true);
  system.write("system_profiler", "#!/bin/sh\necho 'Model Name: Mac'\n", true);
  ToolPaths tools;
  for (const char* name : {"sysctl", "ioreg", "system_profiler"}) {
    tools[name] = system.path() + "/" + name;
  }
  testing::TempFolder decoys;  // first on the search path: a clean Mac, with a mark of their own
  decoys.write("ioreg", "#!/bin/sh\necho '+-o Root  <class IORegistryEntry> decoy'\n", true);
  decoys.write("sysctl", "#!/bin/sh\necho 'Mac14,12 decoy'\n", true);
  decoys.write("system_profiler", "#!/bin/sh\necho 'Model Name: MacBook Pro decoy'\n", true);
  const testing::ScopedEnv hostile({"PATH=" + decoys.path() + ":/usr/bin:/bin"});

  const auto [detected, evidence] = _detect_vm_guest(system_tool_runner(tools));
  EXPECT_TRUE(detected);
  EXPECT_EQ(evidence, (Evidence{"hw_model:vmware7,1", "ioreg_contains:virtualbox"}));

  // The environment loop's own runner never reaches the stand-ins either.
  const ShellRunner live = default_env_watch_deps().shell;
  for (const char* line :
       {"ioreg -l", "sysctl -n hw.model", "system_profiler SPHardwareDataType"}) {
    EXPECT_EQ(live(line).find("decoy"), std::string::npos) << line;
  }
}

TEST(FirstGuestHint, SearchesTheWholeTextLowerCased) {
  const struct {
    std::string text;
    std::optional<std::size_t> want;
  } cases[] = {
      {"", std::nullopt},
      {"nothing to see", std::nullopt},
      {"xx\nVMWARE\n", 1},
      {"vm\nware", std::nullopt},
      {std::string(3'000'000, 'a') + "Qemu", 3},
      {"kvm ... VirtualBox", 0},
      {"PARALLELS then KVM", 2},
      {"\u212Avm", 4},                   // KELVIN SIGN lower-cases to "k"
      {"vm\xC3\xA9ware", std::nullopt},  // a non-ASCII letter breaks the word
      {"virtualma\xFF"
       "c",
       std::nullopt},
      {"VirtualMac2,1", 5},
  };
  for (const auto& c : cases) EXPECT_EQ(first_guest_hint(c.text), c.want) << c.text.substr(0, 40);
}

}  // namespace
}  // namespace velmora

#include <sys/wait.h>

#include <chrono>
#include <thread>

namespace velmora {
namespace {

// A real probe run whose ioreg stops itself, as `pkill -STOP -x ioreg` would stop it: the probe
// comes back after the command deadline with what the other sources said, the stopped child is
// killed and reaped, and a second run is not held up by the first.
TEST(SystemToolRunner, AStoppedToolIsKilledAtItsDeadline) {
  testing::TempFolder system;
  system.write("ioreg", "#!/bin/sh\necho VirtualBox\nkill -STOP $$\n", true);
  system.write("sysctl", "#!/bin/sh\n[ \"$2\" = hw.model ] && echo VMware7,1\nexit 0\n", true);
  system.write("system_profiler", "#!/bin/sh\necho 'Model Name: Mac'\n", true);
  ToolPaths tools;
  for (const char* name : {"sysctl", "ioreg", "system_profiler"}) {
    tools[name] = system.path() + "/" + name;
  }
  const ShellRunner runner = system_tool_runner(tools);
  for (int run = 0; run < 2; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const auto [detected, evidence] = _detect_vm_guest(runner);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(detected);
    EXPECT_EQ(evidence, (Evidence{"hw_model:vmware7,1"}));  // what ioreg printed counts for nothing
    EXPECT_GE(took, COMMAND_DEADLINE);
    EXPECT_LT(took, COMMAND_DEADLINE + COMMAND_REAP_GRACE + std::chrono::seconds(2));
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);  // nothing left unreaped
    EXPECT_EQ(errno, ECHILD);
  }
}

}  // namespace
}  // namespace velmora
