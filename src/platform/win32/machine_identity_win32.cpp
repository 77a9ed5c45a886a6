// The machine's own facts on Windows.
//
// - __cpuid (intrin.h): leaf 1 ECX bit 31 is the hypervisor-present bit; leaf 0x40000000 gives the
//   hypervisor's vendor in EBX, ECX, EDX; for "Microsoft Hv", leaf 0x40000003 EBX is the upper half
//   of the partition privilege mask (Microsoft's Hyper-V hypervisor TLFS document,
//   HV_PARTITION_PRIVILEGE_MASK). No failure value.
// - GetSystemFirmwareTable('RSMB', 0, ...) (sysinfoapi.h): the RawSMBIOSData structure; returns
//   the size needed (or written), 0 on failure.
// - SetupDiGetClassDevsW(nullptr, L"PCI", nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT) (setupapi.h):
//   INVALID_HANDLE_VALUE on failure; SetupDiEnumDeviceInfo: FALSE with ERROR_NO_MORE_ITEMS at the
//   end; SetupDiGetDeviceInstanceIdW: FALSE on failure; the instance id is "PCI\VEN_1AF4&DEV_...".
//   SetupDiDestroyDeviceInfoList frees the list.
#include <windows.h>
// windows.h first: setupapi.h and intrin.h need its types.
#include <intrin.h>
#include <setupapi.h>

#include <array>
#include <cstring>

#include "platform/machine_identity.h"

namespace velmora {
namespace {

std::array<int, 4> cpuid(unsigned leaf) {
  std::array<int, 4> r{};
  __cpuid(r.data(), static_cast<int>(leaf));
  return r;
}

CpuidFacts read_cpuid() {
  CpuidFacts f;
  f.hypervisor_bit = (static_cast<unsigned>(cpuid(1)[2]) & 0x80000000U) != 0;
  if (!f.hypervisor_bit) return f;
  const std::array<int, 4> vendor = cpuid(0x40000000);
  char text[13] = {};
  std::memcpy(text, &vendor[1], 4);
  std::memcpy(text + 4, &vendor[2], 4);
  std::memcpy(text + 8, &vendor[3], 4);
  f.vendor = text;  // up to the first NUL: "KVMKVMKVM" is padded with them
  const auto max_leaf = static_cast<unsigned>(vendor[0]);
  if (f.vendor == "Microsoft Hv" && max_leaf >= 0x40000003) {
    f.hv_privileges_high = static_cast<std::uint32_t>(cpuid(0x40000003)[1]);
  }
  return f;
}

constexpr DWORD kRsmb = ('R' << 24) | ('S' << 16) | ('M' << 8) | 'B';
constexpr std::size_t kRawSmbiosHeader = 8;  // four version bytes and the DWORD Length

std::optional<std::string> read_smbios() {
  const UINT size = GetSystemFirmwareTable(kRsmb, 0, nullptr, 0);
  if (size <= kRawSmbiosHeader) return std::nullopt;
  std::string raw(size, '\0');
  const UINT got = GetSystemFirmwareTable(kRsmb, 0, raw.data(), size);
  if (got == 0 || got > size) return std::nullopt;
  raw.resize(got);
  DWORD length = 0;
  std::memcpy(&length, raw.data() + 4, sizeof length);
  if (length > raw.size() - kRawSmbiosHeader) return std::nullopt;
  return raw.substr(kRawSmbiosHeader, length);
}

std::optional<std::uint16_t> vendor_of(const wchar_t* instance_id) {
  const wchar_t* ven = std::wcsstr(instance_id, L"VEN_");
  if (ven == nullptr) return std::nullopt;
  std::uint16_t id = 0;
  for (int i = 0; i < 4; ++i) {
    const wchar_t c = ven[4 + i];
    int digit = 0;
    if (c >= L'0' && c <= L'9') {
      digit = c - L'0';
    } else if (c >= L'A' && c <= L'F') {
      digit = c - L'A' + 10;
    } else if (c >= L'a' && c <= L'f') {
      digit = c - L'a' + 10;
    } else {
      return std::nullopt;
    }
    id = static_cast<std::uint16_t>(id * 16 + digit);
  }
  return id;
}

std::optional<std::vector<std::uint16_t>> read_pci_vendors() {
  HDEVINFO devices =
      SetupDiGetClassDevsW(nullptr, L"PCI", nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
  if (devices == INVALID_HANDLE_VALUE) return std::nullopt;
  std::vector<std::uint16_t> vendors;
  SP_DEVINFO_DATA info{};
  info.cbSize = sizeof info;
  for (DWORD i = 0; SetupDiEnumDeviceInfo(devices, i, &info); ++i) {
    wchar_t id[512];
    if (!SetupDiGetDeviceInstanceIdW(devices, &info, id, 512, nullptr)) continue;
    if (const auto vendor = vendor_of(id)) vendors.push_back(*vendor);
  }
  SetupDiDestroyDeviceInfoList(devices);
  return vendors;
}

}  // namespace

MachineIdentity read_machine_identity() {
  MachineIdentity m;
  m.cpuid = read_cpuid();
  m.smbios = read_smbios();
  try {
    m.pci_vendors = read_pci_vendors();
  } catch (...) {  // out of memory: the list is unread
    m.pci_vendors.reset();
  }
  return m;
}

}  // namespace velmora
