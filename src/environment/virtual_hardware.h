#pragma once
// PCI vendor ids that only virtual hardware carries: a hypervisor's emulated devices keep them
// even when the guest is dressed up as a real computer (a real model name, the CPUID hypervisor
// bit hidden). No real Mac, and no PC of the usual vendors, has a device with one of them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

struct VirtualPciVendor {
  std::uint16_t id;
  std::string_view vendor;
};

// In this order; the first one found names the evidence. Checked against the PCI ID Repository
// (pci-ids.ucw.cz, github.com/pciutils/pciids pci.ids): 1af4 "Red Hat, Inc.", 15ad "VMware",
// 80ee "InnoTek Systemberatung GmbH", 1414 "Microsoft Corporation"; QEMU's
// docs/specs/pci-ids.txt: Red Hat gives 1af4 (formerly Qumranet: virtio) and 1b36 (QEMU's own
// devices) to QEMU's virtual devices; 1ab8 is PCI_VENDOR_ID_PARALLELS in the Linux drivers of
// Parallels Tools (prl_fs, prl_tg).
inline constexpr std::array<VirtualPciVendor, 6> VIRTUAL_PCI_VENDORS = {{
    {0x1af4, "Red Hat virtio"},
    {0x1b36, "Red Hat QEMU"},
    {0x15ad, "VMware"},
    {0x80ee, "VirtualBox"},
    {0x1ab8, "Parallels"},
    {0x1414, "Microsoft Hyper-V"},
}};

// Index in VIRTUAL_PCI_VENDORS of `vendor_id`, or nullopt for any other vendor.
std::optional<std::size_t> virtual_pci_vendor_index(std::uint16_t vendor_id);

// The evidence item of a virtual PCI vendor: "pci_vendor_id:0x1af4".
std::string pci_vendor_evidence(std::size_t index);

}  // namespace velmora
