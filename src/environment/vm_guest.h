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

#include "platform/command.h"
#include "platform/machine_identity.h"
#include "platform/sysctl.h"

namespace velmora {

// Tried in this order; the first one found names the evidence. "virtualmac" catches macOS guests
// of Apple's own virtualisation framework ("VirtualMac2,1", "Apple Virtual Machine 1").
inline constexpr std::array<std::string_view, 6> VM_GUEST_HINTS = {
    "virtualbox", "vmware", "parallels", "qemu", "kvm", "virtualmac"};

// Index in VM_GUEST_HINTS of the first hint, in list order, that occurs in `text` lower-cased.
// One pass over `text`, lower-casing as it goes: "ioreg -l" output runs to megabytes.
std::optional<std::size_t> first_guest_hint(std::string_view text);

// Which texts name a guest where the hint is a word of a device's name, not of a CPU's or a
// platform's: "kvm" there is a keyboard-video-mouse switch ("USB KVM Switch"), not a hypervisor.
enum class HintPlace { platform, device };
std::optional<std::size_t> first_guest_hint(std::string_view text, HintPlace place);

// What the I/O registry says about this machine's own hardware.
struct IoregIdentity {
  std::optional<std::size_t> hint;        // index in VM_GUEST_HINTS, first in list order
  std::optional<std::size_t> pci_vendor;  // index in VIRTUAL_PCI_VENDORS, first in list order
  bool operator==(const IoregIdentity&) const = default;
};

// Reads the text of "ioreg -l". A hint counts only where it describes the hardware: the platform
// device's name and identity (model, manufacturer, product name, compatible, board and target),
// and devices' product, vendor and model names (USB descriptors, disk inquiry data, device-tree
// model names). Nothing else counts: driver classes and bundle ids (host software such as
// VirtualBox's kext), the processes that opened a device (IOUserClientCreator), and names that
// users choose (volumes, partitions, network and Bluetooth devices). PCI vendor ids come from
// the "vendor-id" and "subsystem-vendor-id" data and from "pciVVVV,DDDD" names.
IoregIdentity read_ioreg_identity(std::string_view text);

// Runs one of the probe's fixed command lines ("ioreg -l") and gives its output, "" on failure.
using ShellRunner = std::function<std::string(const std::string&)>;

// The live runner: the line's words (separated by single spaces; the probe's lines hold no
// quoting) run as safe_run_tool, so the first word names a system tool in `tools` and no shell
// and no search path is involved.
ShellRunner system_tool_runner(ToolPaths tools = system_tool_paths());

// What the kernel says about a hypervisor, read in-process without any command.
struct HypervisorFacts {
  std::optional<std::int64_t> vmm_present;  // kern.hv_vmm_present: 1 inside a hypervisor guest
  std::optional<std::string> cpu_features;  // machdep.cpu.features (Intel Macs only)
  std::optional<std::int64_t> translated;   // sysctl.proc_translated: 1 under Rosetta
  CpuArch arch = CpuArch::other;            // the architecture of this process's code
};
using HypervisorFactsReader = std::function<HypervisorFacts()>;

// The live facts of this machine.
HypervisorFacts read_hypervisor_facts();

// The processor's and the firmware's facts (platform/machine_identity.h); live:
// read_machine_identity.
using MachineIdentityReader = std::function<MachineIdentity()>;

// Whether kern.hv_vmm_present counts as guest evidence. On Apple silicon (also for an x86_64
// process that Rosetta translates there) the flag alone does. On Intel Macs a widely used patcher
// for unsupported models sets it on real hardware, so it counts only together with the "VMM" CPU
// feature that a hypervisor shows its guests.
bool hypervisor_flag_counts(const HypervisorFacts& facts);

// (detected, evidence items). With `hypervisor`, a flag that counts (above) adds
// "hv_vmm_present:1" after the command sources' items: macOS sets it inside any hypervisor guest,
// whatever model string the guest shows. Last comes "pci_vendor_id:0x1af4" when the registry
// holds a device of a virtual PCI vendor: a guest that hides the flag and shows a real Mac's model
// still has its hypervisor's devices. The machine's own facts (machine_guest.h: CPUID, SMBIOS, PCI
// vendor ids, where the platform reads them) add their items after the command sources' and
// before "hv_vmm_present:1".
std::pair<bool, std::vector<std::string>> _detect_vm_guest(
    const ShellRunner& shell, const HypervisorFactsReader& hypervisor = nullptr,
    const MachineIdentityReader& machine = nullptr);

// The guest probe of one session. What the commands describe cannot change while the machine
// runs: a Mac does not become a guest, or stop being one, without a reboot. So each source's
// command runs until it has answered once (any output; "" is a failure or a time-out, and the
// command runs again at the next probe), and that answer stands for the session. Only what each
// answer found is kept, not the output (the registry's runs to megabytes). The in-process
// hypervisor flag costs nothing and is read at every probe. The evidence is that of
// _detect_vm_guest over the sources' answers.
class SessionGuestProbe {
 public:
  explicit SessionGuestProbe(ShellRunner shell, HypervisorFactsReader hypervisor = nullptr,
                             MachineIdentityReader machine = nullptr)
      : shell_(std::move(shell)),
        hypervisor_(std::move(hypervisor)),
        machine_(std::move(machine)) {}

  // (detected, evidence items) of this pass.
  std::pair<bool, std::vector<std::string>> probe();

 private:
  // The finding of a source whose command has answered: its evidence item, "" for none.
  using Finding = std::optional<std::string>;
  const Finding& answer(Finding& slot, const char* line,
                        const std::function<std::string(const std::string&)>& find);

  void add_machine_items(std::vector<std::string>& evidence);

  ShellRunner shell_;
  HypervisorFactsReader hypervisor_;
  MachineIdentityReader machine_;
  std::optional<std::vector<std::string>> machine_items_;  // read once per session
  Finding cpu_, model_, profiler_;
  std::optional<IoregIdentity> ioreg_;
};

}  // namespace velmora
