#pragma once
// Guest evidence from the processor and the firmware (platform/machine_identity.h): the CPUID
// hypervisor leaves, the SMBIOS system information and the PCI vendor ids. Decisions only; the
// facts come from the platform or from a test.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/machine_identity.h"

namespace velmora {

// Hyper-V's root partition: the host itself when virtualisation-based security, WSL 2, Windows
// Sandbox or Hyper-V is on. It sees the hypervisor bit and "Microsoft Hv" on bare metal, and
// holds the CreatePartitions privilege (bit 32 of the partition privilege mask, bit 0 of leaf
// 0x40000003 EBX) that no guest holds.
bool is_hyperv_root_partition(const CpuidFacts& cpuid);

// Manufacturer and product name of the SMBIOS System Information structure (type 1) of `table`,
// the raw structure table; "" for one that is missing. A malformed table gives what it holds up
// to the fault.
std::pair<std::string, std::string> smbios_system(std::string_view table);

// The evidence items, in this order: "cpuid_hypervisor:<vendor>" for a hypervisor that is not
// the Hyper-V root partition; "smbios:<manufacturer product>" when the system information names
// a hypervisor (VM_GUEST_HINTS) or is Hyper-V's "Microsoft Corporation" "Virtual Machine"; last,
// "pci_vendor_id:0x1af4" for the first virtual PCI vendor (VIRTUAL_PCI_VENDORS order) present.
// Texts are normalised with _norm.
std::vector<std::string> machine_guest_evidence(const MachineIdentity& machine);

}  // namespace velmora
