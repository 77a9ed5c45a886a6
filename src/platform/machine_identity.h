#pragma once
/// @file What the processor and the firmware say about the machine, read in-process: the CPUID
/// hypervisor leaves, the SMBIOS table and the PCI vendor ids of the devices present. Windows
/// reads all three; elsewhere the guest probe has its own sources and these are not read.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct CpuidFacts {
  bool hypervisor_bit = false;  ///< leaf 1, ECX bit 31: running under a hypervisor
  std::string vendor;           ///< leaf 0x40000000, EBX ECX EDX: "KVMKVMKVM", "Microsoft Hv"
  /// Leaf 0x40000003 EBX: the upper half of Hyper-V's partition privilege mask (read only for
  /// "Microsoft Hv"); bit 0 is CreatePartitions, which only the root partition holds.
  std::uint32_t hv_privileges_high = 0;
  bool operator==(const CpuidFacts&) const = default;
};

struct MachineIdentity {
  std::optional<CpuidFacts> cpuid;                        ///< nullopt: not read (no x86 CPUID)
  std::optional<std::string> smbios;                      ///< the raw SMBIOS structure table
  std::optional<std::vector<std::uint16_t>> pci_vendors;  ///< vendor ids of the PCI devices present
  bool operator==(const MachineIdentity&) const = default;
};

/// This machine's facts (Windows: __cpuid, GetSystemFirmwareTable('RSMB'), SetupAPI's PCI device
/// list); every member nullopt elsewhere or where it cannot be read. Never throws.
MachineIdentity read_machine_identity();

}  // namespace velmora
