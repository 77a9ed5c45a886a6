#include "environment/virtual_hardware.h"

#include <cstdio>

namespace velmora {

std::optional<std::size_t> virtual_pci_vendor_index(std::uint16_t vendor_id) {
  for (std::size_t i = 0; i < VIRTUAL_PCI_VENDORS.size(); ++i) {
    if (VIRTUAL_PCI_VENDORS[i].id == vendor_id) return i;
  }
  return std::nullopt;
}

std::string pci_vendor_evidence(std::size_t index) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "%04x", static_cast<unsigned>(VIRTUAL_PCI_VENDORS.at(index).id));
  return std::string("pci_vendor_id:0x") + hex;
}

}  // namespace velmora
