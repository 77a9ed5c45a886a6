// Guest evidence from CPUID, SMBIOS and PCI vendor ids, and the one false alarm that matters on
// Windows: a host with Hyper-V, WSL 2 or virtualisation-based security on runs in Hyper-V's root
// partition and shows the hypervisor bit and "Microsoft Hv" on bare metal.
#include "environment/machine_guest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

using Items = std::vector<std::string>;

// One SMBIOS structure: type, formatted area after the 4-byte header, strings.
std::string structure(unsigned char type, const std::string& formatted,
                      const std::vector<std::string>& strings) {
  std::string s;
  s += static_cast<char>(type);
  s += static_cast<char>(4 + formatted.size());
  s += std::string("\x00\x01", 2);  // handle
  s += formatted;
  for (const std::string& t : strings) s += t + '\0';
  if (strings.empty()) s += '\0';
  s += '\0';
  return s;
}

// A BIOS structure, then System Information naming manufacturer (string 1) and product (2).
std::string smbios(const std::string& manufacturer, const std::string& product) {
  return structure(0, std::string("\x01\x02\x00\xE0", 4), {"Vendor BIOS", "1.0"}) +
         structure(1, std::string("\x01\x02\x03\x00", 4), {manufacturer, product, "1.2"}) +
         structure(127, "", {});
}

// Privilege masks' upper halves: a root partition's holds CreatePartitions (bit 0) and
// CpuManagement (bit 12); a guest's holds neither.
constexpr std::uint32_t kRootPrivileges = 0x002BB9FF;
constexpr std::uint32_t kGuestPrivileges = 0x002BB9FE & ~(1U << 12);

TEST(MachineGuest, EvidenceByMachine) {
  const struct {
    const char* machine;
    MachineIdentity facts;
    Items want;
  } cases[] = {
      {"bare metal, no hypervisor",
       {CpuidFacts{false, "", 0}, smbios("Dell Inc.", "XPS 13 9310"),
        std::vector<std::uint16_t>{0x8086, 0x10de}},
       {}},
      {"Windows host with VBS or WSL 2: Hyper-V's root partition",
       {CpuidFacts{true, "Microsoft Hv", kRootPrivileges}, smbios("LENOVO", "20XW004GUS"),
        std::vector<std::uint16_t>{0x8086}},
       {}},
      {"Hyper-V guest",
       {CpuidFacts{true, "Microsoft Hv", kGuestPrivileges},
        smbios("Microsoft Corporation", "Virtual Machine"), std::vector<std::uint16_t>{0x1414}},
       {"cpuid_hypervisor:microsoft hv", "smbios:microsoft corporation virtual machine",
        "pci_vendor_id:0x1414"}},
      {"guest that runs Hyper-V itself (nested root partition): the firmware still tells",
       {CpuidFacts{true, "Microsoft Hv", kRootPrivileges},
        smbios("Microsoft Corporation", "Virtual Machine"), std::nullopt},
       {"smbios:microsoft corporation virtual machine"}},
      {"KVM/QEMU, the first virtual vendor in table order",
       {CpuidFacts{true, "KVMKVMKVM", 0}, smbios("QEMU", "Standard PC (Q35 + ICH9, 2009)"),
        std::vector<std::uint16_t>{0x1b36, 0x8086, 0x1af4}},
       {"cpuid_hypervisor:kvmkvmkvm", "smbios:qemu standard pc (q35 + ich9, 2009)",
        "pci_vendor_id:0x1af4"}},
      {"VMware with the hypervisor bit hidden",
       {CpuidFacts{false, "", 0}, smbios("VMware, Inc.", "VMware7,1"),
        std::vector<std::uint16_t>{0x15ad}},
       {"smbios:vmware, inc. vmware7,1", "pci_vendor_id:0x15ad"}},
      {"VirtualBox",
       {CpuidFacts{true, "VBoxVBoxVBox", 0}, smbios("innotek GmbH", "VirtualBox"),
        std::vector<std::uint16_t>{0x80ee}},
       {"cpuid_hypervisor:vboxvboxvbox", "smbios:innotek gmbh virtualbox", "pci_vendor_id:0x80ee"}},
      {"a guest dressed up with a real model: only its devices tell",
       {CpuidFacts{false, "", 0}, smbios("HP", "HP EliteBook 840 G8"),
        std::vector<std::uint16_t>{0x8086, 0x1ab8}},
       {"pci_vendor_id:0x1ab8"}},
      {"nothing readable (Wine's empty SMBIOS strings)", {std::nullopt, smbios("", ""), {}}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(machine_guest_evidence(c.facts), c.want) << c.machine;
}

TEST(MachineGuest, RootPartitionNeedsMicrosoftsHypervisorAndTheCreatePartitionsPrivilege) {
  EXPECT_TRUE(is_hyperv_root_partition({true, "Microsoft Hv", 1}));
  EXPECT_FALSE(is_hyperv_root_partition({true, "Microsoft Hv", 1U << 12}));
  EXPECT_FALSE(is_hyperv_root_partition({true, "KVMKVMKVM", 1}))
      << "another hypervisor's leaf 0x40000003 means something else";
  EXPECT_FALSE(is_hyperv_root_partition({false, "Microsoft Hv", 1}));
}

TEST(MachineGuest, SmbiosTablesThatEndEarlyGiveWhatTheyHold) {
  const std::string table = smbios("QEMU", "Standard PC");
  EXPECT_EQ(smbios_system(table), (std::pair<std::string, std::string>{"QEMU", "Standard PC"}));
  for (std::size_t cut = 0; cut < table.size(); ++cut) {
    const auto got = smbios_system(std::string_view(table).substr(0, cut));
    EXPECT_TRUE(got.first.empty() || got.first == "QEMU") << cut;
  }
  // A structure that claims more than the table holds stops the walk.
  EXPECT_EQ(smbios_system(std::string("\x01\xF0\x00\x01\x01\x02", 6)),
            (std::pair<std::string, std::string>{"", ""}));
}

}  // namespace
}  // namespace velmora
