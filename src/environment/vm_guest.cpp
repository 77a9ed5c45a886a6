// The virtual-machine guest probe.
#include "environment/vm_guest.h"

#include <algorithm>
#include <bitset>
#include <ranges>

#include "base/text.h"
#include "base/utf8.h"
#include "environment/machine_guest.h"
#include "environment/processes.h"
#include "environment/text.h"
#include "environment/virtual_hardware.h"

namespace velmora {
namespace {

constexpr std::size_t kWindow = 16;  // longer than the longest hint
static_assert(std::ranges::all_of(VM_GUEST_HINTS, [](std::string_view h) {
  return !h.empty() && h.size() <= kWindow;
}));

// A hypervisor's name only as a CPU's or a platform's identity; in a device's name it is a
// keyboard-video-mouse switch.
constexpr std::string_view kPeripheralWord = "kvm";
static_assert(std::ranges::find(VM_GUEST_HINTS, kPeripheralWord) != VM_GUEST_HINTS.end());

// Stands in for a character whose lower-case form is not ASCII: no hint can match across it.
constexpr char kNonAscii = '\x80';

// The lower-case form of the character at text[i], as one byte for matching ASCII hints, and
// how many bytes it took.
char lowered_byte(std::string_view text, std::size_t i, std::size_t* len) {
  const char c = text[i];
  if (static_cast<unsigned char>(c) < 0x80) {
    *len = 1;
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
  }
  *len = utf8_sequence_length(text, i);
  if (*len == 0) {
    *len = 1;
    return kNonAscii;
  }
  // Some non-ASCII letters lower-case to ASCII (KELVIN SIGN gives "k").
  const char32_t lower = lower_code_point(utf8_decode(text, i, *len));
  return lower < 0x80 ? static_cast<char>(lower) : kNonAscii;
}

// Remembers the last kWindow lowered bytes and tells which hints end at the newest one.
class HintScanner {
 public:
  // `ignored`: a hint that does not count here ("" for none).
  explicit HintScanner(std::string_view ignored = {}) {
    for (std::size_t k = 0; k < VM_GUEST_HINTS.size(); ++k) {
      ends_hint_[static_cast<unsigned char>(VM_GUEST_HINTS[k].back())] = true;
      if (VM_GUEST_HINTS[k] == ignored) ignored_[k] = true;
    }
  }

  void push(char b) {
    ring_[count_ % kWindow] = b;
    ++count_;
    if (!ends_hint_[static_cast<unsigned char>(b)]) return;
    for (std::size_t k = 0; k < VM_GUEST_HINTS.size(); ++k) {
      if (!found_[k] && !ignored_[k] && tail_is(VM_GUEST_HINTS[k])) found_[k] = true;
    }
  }
  bool first_found() const { return found_[0]; }
  std::optional<std::size_t> best() const {
    for (std::size_t k = 0; k < VM_GUEST_HINTS.size(); ++k) {
      if (found_[k]) return k;
    }
    return std::nullopt;
  }

 private:
  bool tail_is(std::string_view h) const {
    if (count_ < h.size()) return false;
    for (std::size_t j = 0; j < h.size(); ++j) {
      if (ring_[(count_ - h.size() + j) % kWindow] != h[j]) return false;
    }
    return true;
  }

  std::array<char, kWindow> ring_{};
  std::size_t count_ = 0;
  std::array<bool, 256> ends_hint_{};
  std::bitset<VM_GUEST_HINTS.size()> found_;
  std::bitset<VM_GUEST_HINTS.size()> ignored_;
};

// Whether `word` is one of the whitespace-separated words of `text`.
bool has_word(std::string_view text, std::string_view word) {
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_ascii_space(text[i])) ++i;
    std::size_t end = i;
    while (end < text.size() && !is_ascii_space(text[end])) ++end;
    if (text.substr(i, end - i) == word) return true;
    i = end;
  }
  return false;
}

std::optional<std::string_view> hint_in(std::string_view text) {
  if (auto k = first_guest_hint(text)) return VM_GUEST_HINTS[*k];
  return std::nullopt;
}

}  // namespace

std::optional<std::size_t> first_guest_hint(std::string_view text) {
  return first_guest_hint(text, HintPlace::platform);
}

std::optional<std::size_t> first_guest_hint(std::string_view text, HintPlace place) {
  HintScanner scan(place == HintPlace::device ? kPeripheralWord : std::string_view());
  std::size_t i = 0;
  // Once the first hint of the list is seen no later text can change the answer.
  while (i < text.size() && !scan.first_found()) {
    std::size_t len = 1;
    scan.push(lowered_byte(text, i, &len));
    i += len;
  }
  return scan.best();
}

HypervisorFacts read_hypervisor_facts() {
  HypervisorFacts f;
  f.vmm_present = read_sysctl_int("kern.hv_vmm_present");
  f.arch = kProcessArch;
  if (f.arch == CpuArch::x86_64) {
    f.cpu_features = read_sysctl_text("machdep.cpu.features");
    f.translated = read_sysctl_int("sysctl.proc_translated");
  }
  return f;
}

bool hypervisor_flag_counts(const HypervisorFacts& facts) {
  if (facts.vmm_present != 1) return false;
  const bool intel_hardware = facts.arch == CpuArch::x86_64 && facts.translated != 1;
  if (!intel_hardware) return true;
  // Whole words of the feature list ("... VMX EST ... VMM"), so "VMX" is not "VMM".
  return facts.cpu_features && has_word(*facts.cpu_features, "VMM");
}

ShellRunner system_tool_runner(ToolPaths tools) {
  return [tools = std::move(tools)](const std::string& line) {
    // The probe's own fixed command lines: words split on single spaces, no quoting.
    std::vector<std::string> argv;
    if (line.empty()) return safe_run_tool(argv, tools);
    std::size_t start = 0;
    for (std::size_t space; (space = line.find(' ', start)) != std::string::npos;
         start = space + 1) {
      argv.push_back(line.substr(start, space - start));
    }
    argv.push_back(line.substr(start));
    return safe_run_tool(argv, tools);
  };
}

std::pair<bool, std::vector<std::string>> _detect_vm_guest(const ShellRunner& shell,
                                                           const HypervisorFactsReader& hypervisor,
                                                           const MachineIdentityReader& machine) {
  return SessionGuestProbe(shell, hypervisor, machine).probe();
}

const SessionGuestProbe::Finding& SessionGuestProbe::answer(
    Finding& slot, const char* line, const std::function<std::string(const std::string&)>& find) {
  if (!slot) {
    const std::string out = shell_(line);
    if (!out.empty()) slot = find(out);
  }
  return slot;
}

// The processor and the firmware do not change while the agent runs: read once per session.
void SessionGuestProbe::add_machine_items(std::vector<std::string>& evidence) {
  if (machine_ && !machine_items_) machine_items_ = machine_guest_evidence(machine_());
  if (!machine_items_) return;
  for (const std::string& item : *machine_items_) {
    if (std::find(evidence.begin(), evidence.end(), item) == evidence.end()) {
      evidence.push_back(item);
    }
  }
}

std::pair<bool, std::vector<std::string>> SessionGuestProbe::probe() {
  std::vector<std::string> evidence;
  const auto add = [&evidence](const Finding& f) {
    if (f && !f->empty()) evidence.push_back(*f);
  };
  const auto named = [](const char* kind) {
    return
        [kind](const std::string& out) { return hint_in(out) ? kind + _norm(out) : std::string(); };
  };
  add(answer(cpu_, "sysctl -n machdep.cpu.brand_string", named("cpu_brand:")));
  add(answer(model_, "sysctl -n hw.model", named("hw_model:")));
  if (!ioreg_) {
    const std::string out = shell_("ioreg -l");
    if (!out.empty()) ioreg_ = read_ioreg_identity(out);
  }
  if (ioreg_ && ioreg_->hint) {
    evidence.push_back("ioreg_contains:" + std::string(VM_GUEST_HINTS[*ioreg_->hint]));
  }
  // The hardware overview is slow; it only runs when the quick sources found nothing.
  if (evidence.empty()) {
    add(answer(profiler_, "system_profiler SPHardwareDataType", [](const std::string& out) {
      const auto h = hint_in(out);
      return h ? "system_profiler_contains:" + std::string(*h) : std::string();
    }));
  }
  // Last, so that whatever the sources above found keeps its place and text in the hint.
  add_machine_items(evidence);
  if (hypervisor_ && hypervisor_flag_counts(hypervisor_())) {
    evidence.emplace_back("hv_vmm_present:1");
  }
  if (ioreg_ && ioreg_->pci_vendor) evidence.push_back(pci_vendor_evidence(*ioreg_->pci_vendor));
  return {!evidence.empty(), evidence};
}

}  // namespace velmora
