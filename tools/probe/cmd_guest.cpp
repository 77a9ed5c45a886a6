// velmora-probe guest: runs the virtual-machine guest probe once. Exit status 1 when no guest.
// With --facts it runs on the facts a file gives instead of this machine's: the outputs of the
// probe's commands and the kernel variables read in-process, as another Mac reported them.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "base/json.h"
#include "commands.h"
#include "environment/processes.h"
#include "environment/vm_guest.h"
#include "probe_text.h"

namespace velmora::probe {
namespace {

struct GuestSources {
  ShellRunner shell;
  HypervisorFactsReader hypervisor;
  MachineIdentityReader machine;  // live only: --facts files describe a Mac
};

GuestSources live_sources() {
  return {system_tool_runner(), read_hypervisor_facts, read_machine_identity};
}

// {"commands": {"<command line>": "<its output>", ...},       a command not named here failed
//  "sysctl": {"kern.hv_vmm_present": 1, "machdep.cpu.features": "FPU ... VMM",
//             "sysctl.proc_translated": 0},                   a variable not named here is absent
//  "arch": "arm64" | "x86_64"}                                 the probe's own build when absent
const char* kind_of(const Json& v) {
  if (v.is_string()) return "text";
  if (v.is_boolean()) return "true or false";
  if (v.is_number_float()) return "a fractional number";
  if (v.is_number()) return "a number";
  if (v.is_array()) return "a list";
  if (v.is_object()) return "an object";
  return "null";
}

// "--facts FILE: sysctl.kern.hv_vmm_present should be an integer, not text".
[[noreturn]] void wrong_member(const std::string& file, const std::string& member,
                               const char* should_be, const Json& found) {
  throw UsageError{"--facts " + file + ": " + member + " should be " + should_be + ", not " +
                   kind_of(found)};
}

// The member `name` of `facts` when it is an object (an empty one when it is absent).
Json object_member(const std::string& file, const Json& facts, const char* name) {
  const auto it = facts.find(name);
  if (it == facts.end()) return Json::object();
  if (!it->is_object()) wrong_member(file, name, "an object", *it);
  return *it;
}

std::optional<std::int64_t> integer_member(const std::string& file, const Json& sysctl,
                                           const char* name) {
  const auto it = sysctl.find(name);
  if (it == sysctl.end()) return std::nullopt;
  if (!it->is_number_integer())
    wrong_member(file, std::string("sysctl.") + name, "an integer", *it);
  return it->get<std::int64_t>();
}

GuestSources sources_from(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw UsageError{"cannot read --facts " + file};
  const Json facts = Json::parse(std::istreambuf_iterator<char>(in),
                                 std::istreambuf_iterator<char>(), nullptr, false);
  if (!facts.is_object()) throw UsageError{"--facts " + file + " is not a JSON object"};
  std::map<std::string, std::string> commands;
  const Json command_outputs = object_member(file, facts, "commands");
  for (const auto& [line, output] : command_outputs.items()) {
    if (!output.is_string()) {
      wrong_member(file, "commands[\"" + line + "\"]", "text (the command's output)", output);
    }
    commands.emplace(line, output.get<std::string>());
  }
  const Json sysctl = object_member(file, facts, "sysctl");
  HypervisorFacts hv;
  hv.arch = kProcessArch;
  if (const auto arch = facts.find("arch"); arch != facts.end()) {
    if (!arch->is_string() || (*arch != "arm64" && *arch != "x86_64")) {
      throw UsageError{"--facts " + file + R"(: arch should be "arm64" or "x86_64", not )" +
                       arch->dump()};
    }
    hv.arch = *arch == "arm64" ? CpuArch::arm64 : CpuArch::x86_64;
  }
  if (const auto v = integer_member(file, sysctl, "kern.hv_vmm_present")) hv.vmm_present = *v;
  if (const auto features = sysctl.find("machdep.cpu.features"); features != sysctl.end()) {
    if (!features->is_string()) {
      wrong_member(file, "sysctl.machdep.cpu.features", "text", *features);
    }
    hv.cpu_features = features->get<std::string>();
  }
  if (const auto v = integer_member(file, sysctl, "sysctl.proc_translated")) hv.translated = *v;
  return {[commands](const std::string& cmd) {
            const auto it = commands.find(cmd);
            return it == commands.end() ? std::string() : it->second;
          },
          [hv] { return hv; }, nullptr};
}

}  // namespace

int cmd_guest(const Args& args) {
  const ArgReader reader(args, {{"--facts"}, {}});
  const std::string facts = reader.value("--facts");
  const GuestSources sources = facts.empty() ? live_sources() : sources_from(facts);
  const auto [detected, evidence] =
      _detect_vm_guest(sources.shell, sources.hypervisor, sources.machine);
  std::printf("detected: %s\n", detected ? "yes" : "no");
  for (const std::string& item : evidence) std::printf("evidence: %s\n", printable(item).c_str());
  return detected ? 0 : 1;
}

}  // namespace velmora::probe
