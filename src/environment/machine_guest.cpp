#include "environment/machine_guest.h"

#include <algorithm>

#include "environment/text.h"
#include "environment/virtual_hardware.h"
#include "environment/vm_guest.h"

namespace velmora {
namespace {

constexpr std::uint32_t kCreatePartitions = 1U << 0;  // HV_PARTITION_PRIVILEGE_MASK bit 32
constexpr unsigned char kSystemInformation = 1;
constexpr unsigned char kEndOfTable = 127;

// The string `index` (1-based) of the string set that starts at `strings`; "" when 0 or absent.
std::string smbios_string(std::string_view table, std::size_t strings, unsigned char index) {
  if (index == 0) return "";
  std::size_t pos = strings;
  for (unsigned char i = 1; pos < table.size() && table[pos] != '\0'; ++i) {
    const std::size_t end = table.find('\0', pos);
    if (end == std::string_view::npos) return "";
    if (i == index) return std::string(table.substr(pos, end - pos));
    pos = end + 1;
  }
  return "";
}

// Where the string set after the structure at `start` ends (the double NUL passed).
std::size_t end_of_strings(std::string_view table, std::size_t strings) {
  const std::size_t end = table.find(std::string_view("\0\0", 2), strings);
  return end == std::string_view::npos ? table.size() : end + 2;
}

}  // namespace

bool is_hyperv_root_partition(const CpuidFacts& cpuid) {
  return cpuid.hypervisor_bit && cpuid.vendor == "Microsoft Hv" &&
         (cpuid.hv_privileges_high & kCreatePartitions) != 0;
}

std::pair<std::string, std::string> smbios_system(std::string_view table) {
  std::size_t pos = 0;
  while (pos + 4 <= table.size()) {
    const auto type = static_cast<unsigned char>(table[pos]);
    const auto length = static_cast<unsigned char>(table[pos + 1]);
    if (length < 4 || pos + length > table.size()) break;
    const std::size_t strings = pos + length;
    if (type == kSystemInformation && length >= 6) {
      return {smbios_string(table, strings, static_cast<unsigned char>(table[pos + 4])),
              smbios_string(table, strings, static_cast<unsigned char>(table[pos + 5]))};
    }
    if (type == kEndOfTable) break;
    // A structure without strings still ends in two NULs.
    pos = end_of_strings(table, strings);
  }
  return {"", ""};
}

std::vector<std::string> machine_guest_evidence(const MachineIdentity& machine) {
  std::vector<std::string> evidence;
  if (machine.cpuid && machine.cpuid->hypervisor_bit && !is_hyperv_root_partition(*machine.cpuid)) {
    const std::string vendor = _norm(machine.cpuid->vendor);
    evidence.push_back("cpuid_hypervisor:" + (vendor.empty() ? std::string("unknown") : vendor));
  }
  if (machine.smbios) {
    const auto [manufacturer, product] = smbios_system(*machine.smbios);
    const std::string both = _norm(manufacturer + " " + product);
    const bool hyperv_guest =
        manufacturer == "Microsoft Corporation" && product == "Virtual Machine";
    if (hyperv_guest || first_guest_hint(both, HintPlace::platform)) {
      evidence.push_back("smbios:" + both);
    }
  }
  if (machine.pci_vendors) {
    std::optional<std::size_t> first;
    for (const std::uint16_t id : *machine.pci_vendors) {
      const auto index = virtual_pci_vendor_index(id);
      if (index && (!first || *index < *first)) first = index;
    }
    if (first) evidence.push_back(pci_vendor_evidence(*first));
  }
  return evidence;
}

}  // namespace velmora
