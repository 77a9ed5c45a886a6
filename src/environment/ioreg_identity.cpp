// The hardware identity in the text of "ioreg -l". Its lines are either a registry entry
//   "  | +-o VMware7,1  <class IOPlatformExpertDevice, id 0x100000110, registered, ...>"
// or one of the entry's properties, below it:
//   "  |   \"model\" = <\"VMware7,1\">"
//   "  |   \"Device Characteristics\" = {\"Product Name\"=\"QEMU HARDDISK\",\"Revision\"=\"2.5+\"}"
//   "  |   \"vendor-id\" = <f41a0000>"
#include <algorithm>
#include <array>
#include <cstdint>

#include "environment/virtual_hardware.h"
#include "environment/vm_guest.h"

namespace velmora {
namespace {

constexpr std::string_view kPlatformClass = "IOPlatformExpertDevice";

// The platform device's own identity. Its entry name is the model on Intel Macs ("iMac20,1") and
// the board on Apple silicon ("J314sAP"); guests show theirs ("VMware7,1", "VirtualMac2,1").
constexpr std::array<std::string_view, 6> kPlatformKeys = {
    "model", "manufacturer", "product-name", "compatible", "board-id", "target-type"};

// A device's names as its firmware or hardware gives them: USB descriptors, the inquiry data of
// ATA, SCSI and NVMe disks, device-tree model and manufacturer names. Not "Product" (a Bluetooth
// device's HID name is the one its owner gave it) and no name of a volume or an interface.
constexpr std::array<std::string_view, 11> kDeviceKeys = {"USB Product Name",
                                                          "USB Vendor Name",
                                                          "kUSBProductString",
                                                          "kUSBVendorString",
                                                          "Product Name",
                                                          "Vendor Name",
                                                          "Product Identification",
                                                          "Vendor Identification",
                                                          "Model Number",
                                                          "model",
                                                          "manufacturer"};

// Properties that hold PCI names ("pci1af4,1000") and PCI vendor ids (little-endian data).
constexpr std::array<std::string_view, 3> kPciNameKeys = {"compatible", "IOName", "name"};
constexpr std::array<std::string_view, 2> kPciVendorKeys = {"vendor-id", "subsystem-vendor-id"};

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& keys, std::string_view key) {
  return std::ranges::find(keys, key) != keys.end();
}

class IdentityReader {
 public:
  void line(std::string_view text) {
    const std::size_t start = text.find_first_not_of(" |");
    if (start == std::string_view::npos) return;
    text.remove_prefix(start);
    if (text.starts_with("+-o ")) {
      entry(text.substr(4));
    } else if (text.starts_with('"')) {
      property(text);
    }
  }
  const IoregIdentity& result() const { return result_; }

 private:
  // "NAME  <class CLASS, ...>"
  void entry(std::string_view text) {
    const std::size_t cls = text.find("  <class ");
    const std::string_view name = text.substr(0, cls);
    std::string_view klass;
    if (cls != std::string_view::npos) {
      klass = text.substr(cls + 9);
      klass = klass.substr(0, klass.find_first_of(",>"));
    }
    in_platform_ = klass == kPlatformClass;
    if (in_platform_) hint_in(name, HintPlace::platform);
  }

  // "\"KEY\" = VALUE"
  void property(std::string_view text) {
    const std::size_t close = text.find('"', 1);
    if (close == std::string_view::npos) return;
    const std::string_view key = text.substr(1, close - 1);
    std::string_view value = text.substr(close + 1);
    if (!value.starts_with(" = ")) return;
    value.remove_prefix(3);
    if (in_platform_ && one_of(kPlatformKeys, key)) hint_in(value, HintPlace::platform);
    if (one_of(kDeviceKeys, key)) hint_in(value, HintPlace::device);
    if (value.starts_with('{')) inner_names(value);
    if (one_of(kPciVendorKeys, key)) pci_vendor_data(value);
    if (one_of(kPciNameKeys, key)) pci_names(value);
  }

  // The device names inside a dictionary value: {"Product Name"="VMware Virtual SATA Hard Drive"}.
  void inner_names(std::string_view dict) {
    for (std::string_view key : kDeviceKeys) {
      const std::string pattern = "\"" + std::string(key) + "\"=\"";
      for (std::size_t at = dict.find(pattern); at != std::string_view::npos;
           at = dict.find(pattern, at + 1)) {
        const std::size_t begin = at + pattern.size();
        const std::size_t end = dict.find('"', begin);
        hint_in(dict.substr(begin, end == std::string_view::npos ? end : end - begin),
                HintPlace::device);
      }
    }
  }

  // <f41a0000>: the id's low byte first.
  void pci_vendor_data(std::string_view value) {
    if (value.size() < 6 || value[0] != '<') return;
    const auto low = hex_byte(value.substr(1, 2));
    const auto high = hex_byte(value.substr(3, 2));
    if (low && high) vendor(static_cast<std::uint16_t>(*high << 8 | *low));
  }

  // "pciVVVV,DDDD" wherever it stands in the value: <"pci1af4,1000","pciclass,020000">.
  void pci_names(std::string_view value) {
    for (std::size_t at = value.find("pci"); at != std::string_view::npos;
         at = value.find("pci", at + 3)) {
      const std::string_view id = value.substr(at + 3, 5);
      if (id.size() < 5 || id[4] != ',') continue;
      const auto high = hex_byte(id.substr(0, 2));
      const auto low = hex_byte(id.substr(2, 2));
      if (high && low) vendor(static_cast<std::uint16_t>(*high << 8 | *low));
    }
  }

  static std::optional<unsigned> hex_byte(std::string_view two) {
    if (two.size() != 2) return std::nullopt;
    unsigned v = 0;
    for (char c : two) {
      v <<= 4;
      if (c >= '0' && c <= '9') {
        v |= static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        v |= static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        v |= static_cast<unsigned>(c - 'A' + 10);
      } else {
        return std::nullopt;
      }
    }
    return v;
  }

  void vendor(std::uint16_t id) {
    const auto k = virtual_pci_vendor_index(id);
    if (k && (!result_.pci_vendor || *k < *result_.pci_vendor)) result_.pci_vendor = k;
  }

  void hint_in(std::string_view text, HintPlace place) {
    const auto k = first_guest_hint(text, place);
    if (k && (!result_.hint || *k < *result_.hint)) result_.hint = k;
  }

  bool in_platform_ = false;
  IoregIdentity result_;
};

}  // namespace

IoregIdentity read_ioreg_identity(std::string_view text) {
  IdentityReader reader;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    reader.line(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return reader.result();
}

}  // namespace velmora
