#pragma once
// The virtual-machine guest probe: what the host's own tools say about the machine.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

// Tried in this order; the first one found names the evidence. "virtualmac" catches macOS guests
// of Apple's own virtualisation framework ("VirtualMac2,1", "Apple Virtual Machine 1").
inline constexpr std::array<std::string_view, 6> VM_GUEST_HINTS = {
    "virtualbox", "vmware", "parallels", "qemu", "kvm", "virtualmac"};

// Index in VM_GUEST_HINTS of the first hint, in list order, that occurs in `text` lower-cased.
// One pass over `text`, lower-casing as it goes: "ioreg -l" output runs to megabytes.
std::optional<std::size_t> first_guest_hint(std::string_view text);

// Runs one command line and gives its output ("" on failure), as safe_run(kViaShell, ...) does.
using ShellRunner = std::function<std::string(const std::string&)>;

// Reads an integer sysctl variable by name, as read_sysctl_int does.
using SysctlReader = std::function<std::optional<std::int64_t>(const char*)>;

// (detected, evidence items). With `sysctl`, kern.hv_vmm_present = 1 (set by macOS inside any
// hypervisor guest, whatever model string the guest shows) adds "hv_vmm_present:1" after the
// command sources' items.
std::pair<bool, std::vector<std::string>> _detect_vm_guest(const ShellRunner& shell,
                                                           const SysctlReader& sysctl = nullptr);

}  // namespace velmora
