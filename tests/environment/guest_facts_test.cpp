// The guest probe on the facts of real machines: developers' Macs whose registry names VM
// software, volumes and peripherals must read clean, and guests must stay caught, also one that
// hides the hypervisor flag and shows a real Mac's model.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "environment/virtual_hardware.h"
#include "environment/vm_guest.h"
#include "fakes/guest_commands.h"

namespace velmora {
namespace {

const std::string& kCpu = testing::kCpuBrandLine;
const std::string& kModel = testing::kHwModelLine;
const std::string& kIoreg = testing::kIoregLine;
const std::string& kProfiler = testing::kProfilerLine;

// The root and platform device of an Apple silicon MacBook Pro, as "ioreg -l" prints them.
const std::string kRealMac = R"io(+-o Root  <class IORegistryEntry, id 0x100000100, retain 35>
  | {
  |   "IOKitBuildVersion" = "Darwin Kernel Version 24.1.0"
  | }
  | 
  +-o J314sAP  <class IOPlatformExpertDevice, id 0x100000110, registered, matched, active, busy 0 (2311 ms), retain 39>
    | {
    |   "manufacturer" = <"Apple Inc.">
    |   "model" = <"MacBookPro18,3">
    |   "compatible" = <"J314sAP","MacBookPro18,3","AppleARM">
    |   "product-name" = <"MacBook Pro (14-inch, 2021)">
    |   "target-type" = <"J314s">
    | }
    | 
    +-o wlan@0  <class IOPCIDevice, id 0x1000002a1, registered, matched, active, busy 0 (14 ms), retain 14>
      | {
      |   "IOName" = "pci14e4,4433"
      |   "vendor-id" = <e4140000>
      |   "compatible" = <"pci14e4,4433","pciclass,028000">
      |   "model" = <"Apple Wireless">
      | }
)io";

// A Mac with VirtualBox installed: its driver and bundle id.
const std::string kVirtualBoxInstalled = R"io(
      +-o org_virtualbox_SupDrv  <class org_virtualbox_SupDrv, id 0x1000009f2, !registered, !matched, active, busy 0, retain 6>
        | {
        |   "IOClass" = "org_virtualbox_SupDrv"
        |   "CFBundleIdentifier" = "org.virtualbox.kext.VBoxDrv"
        |   "IOMatchCategory" = "org_virtualbox_SupDrv"
        |   "IOProviderClass" = "IOResources"
        | }
)io";

// A Mac running a VMware Fusion guest (and UTM's QEMU back end): the host processes opened devices.
const std::string kVmHostClients = R"io(
        +-o IOHIDLibUserClient  <class IOHIDLibUserClient, id 0x100001c3d, !registered, !matched, active, busy 0, retain 6>
          | {
          |   "IOUserClientCreator" = "pid 2211, vmware-vmx"
          |   "IOUserClientCrossEndianCompatible" = Yes
          | }
        +-o AppleUSBHostDeviceUserClient  <class AppleUSBHostDeviceUserClient, id 0x100001c41, !registered, !matched, active, busy 0, retain 7>
          | {
          |   "IOUserClientCreator" = "pid 812, qemu-system-aarch64"
          | }
)io";

// An external disk whose volume the user named "Parallels VMs".
const std::string kUserVolume = R"io(
              +-o Parallels VMs@2  <class IOMedia, id 0x100001f11, registered, matched, active, busy 0 (0 ms), retain 12>
                | {
                |   "Content" = "7C3457EF-0000-11AA-AA11-00306543ECAC"
                |   "BSD Name" = "disk4s2"
                |   "Leaf" = No
                | }
)io";

// A keyboard-video-mouse switch on the desk.
const std::string kKvmSwitch = R"io(
      +-o USB KVM Switch@01100000  <class IOUSBHostDevice, id 0x100001a20, registered, matched, active, busy 0 (3 ms), retain 24>
        | {
        |   "USB Product Name" = "USB KVM Switch"
        |   "kUSBProductString" = "USB KVM Switch"
        |   "USB Vendor Name" = "ATEN"
        |   "idVendor" = 1367
        | }
)io";

const std::string kVmwareDisk = R"io(
      +-o IOAHCIBlockStorageDevice  <class IOAHCIBlockStorageDevice, id 0x100000371, registered, matched, active, busy 0 (11 ms), retain 9>
        | {
        |   "Device Characteristics" = {"Serial Number"="01000000000000000001","Product Name"="VMware Virtual SATA Hard Drive","Revision"="00000001","Medium Type"="Rotational"}
        | }
)io";

const std::string kVirtualBoxUsb = R"io(
      +-o USB Tablet@02100000  <class IOUSBHostDevice, id 0x100000521, registered, matched, active, busy 0 (5 ms), retain 21>
        | {
        |   "USB Product Name" = "USB Tablet"
        |   "USB Vendor Name" = "VirtualBox"
        |   "idVendor" = 33006
        | }
)io";

const std::string kQemuDisk = R"io(
      +-o IOAHCIBlockStorageDevice  <class IOAHCIBlockStorageDevice, id 0x100000372, registered, matched, active, busy 0 (9 ms), retain 9>
        | {
        |   "Device Characteristics" = {"Product Name"="QEMU HARDDISK","Revision"="2.5+","Serial Number"="QM00001"}
        | }
)io";

const std::string kQemuTablet = R"io(
      +-o QEMU USB Tablet@01200000  <class IOUSBHostDevice, id 0x100000522, registered, matched, active, busy 0 (4 ms), retain 21>
        | {
        |   "USB Product Name" = "QEMU USB Tablet"
        |   "kUSBProductString" = "QEMU USB Tablet"
        |   "idVendor" = 1575
        | }
)io";

// macOS on QEMU/KVM as the public guides set it up: a real Mac's platform identity (OpenCore's
// SMBIOS), the CPUID hypervisor bit off, virtio network and disk on the PCI bus.
const std::string kDressedUpGuest =
    R"io(+-o Root  <class IORegistryEntry, id 0x100000100, retain 30>
  +-o iMacPro1,1  <class IOPlatformExpertDevice, id 0x100000110, registered, matched, active, busy 0 (1804 ms), retain 33>
    | {
    |   "manufacturer" = <"Apple Inc.">
    |   "model" = <"iMacPro1,1">
    |   "product-name" = <"iMacPro1,1">
    |   "board-id" = <"Mac-7BA5B2D9E42DDD94">
    | }
        +-o pci1af4,1000@3  <class IOPCIDevice, id 0x100000233, registered, matched, active, busy 0 (38 ms), retain 13>
          | {
          |   "IOName" = "pci1af4,1000"
          |   "vendor-id" = <f41a0000>
          |   "device-id" = <00100000>
          |   "subsystem-vendor-id" = <f41a0000>
          |   "compatible" = <"pci1af4,1100","pci1af4,1000","pciclass,020000">
          | }
)io";

const std::string kAppleSiliconCpu = "Apple M1 Pro\n";
const std::string kRealModel = "MacBookPro18,3\n";
const std::string kRealOverview =
    "Hardware:\n\n    Hardware Overview:\n\n      Model Name: MacBook Pro\n"
    "      Model Identifier: MacBookPro18,3\n      Chip: Apple M1 Pro\n";

struct FactsCase {
  const char* name;
  std::map<std::string, std::string> commands;
  HypervisorFacts hypervisor;
  std::vector<std::string> evidence;
};

HypervisorFacts arm64(int vmm) { return {vmm, std::nullopt, std::nullopt, CpuArch::arm64}; }

// An Intel Mac's flag, its CPU features and no translation.
HypervisorFacts intel(int vmm, const std::string& features) {
  HypervisorFacts f;
  f.vmm_present = vmm;
  f.cpu_features = features;
  f.translated = 0;
  f.arch = CpuArch::x86_64;
  return f;
}

TEST(GuestFacts, RealMacsStayCleanAndGuestsStayCaught) {
  const std::string real_cpu = "Intel(R) Xeon(R) W-2150B CPU @ 3.00GHz\n";
  const FactsCase cases[] = {
      {"a plain Mac",
       {{kCpu, kAppleSiliconCpu},
        {kModel, kRealModel},
        {kIoreg, kRealMac},
        {kProfiler, kRealOverview}},
       arm64(0),
       {}},
      {"VirtualBox installed",
       {{kCpu, kAppleSiliconCpu},
        {kModel, kRealModel},
        {kIoreg, kRealMac + kVirtualBoxInstalled},
        {kProfiler, kRealOverview}},
       arm64(0),
       {}},
      {"running a VMware Fusion and a QEMU guest",
       {{kCpu, kAppleSiliconCpu},
        {kModel, kRealModel},
        {kIoreg, kRealMac + kVmHostClients},
        {kProfiler, kRealOverview}},
       arm64(0),
       {}},
      {"a volume named Parallels VMs",
       {{kCpu, kAppleSiliconCpu},
        {kModel, kRealModel},
        {kIoreg, kRealMac + kUserVolume},
        {kProfiler, kRealOverview}},
       arm64(0),
       {}},
      {"a USB KVM switch",
       {{kCpu, kAppleSiliconCpu},
        {kModel, kRealModel},
        {kIoreg, kRealMac + kKvmSwitch},
        {kProfiler, kRealOverview}},
       arm64(0),
       {}},
      {"VMware's virtual disk",
       {{kModel, "VMware7,1\n"}, {kIoreg, kRealMac + kVmwareDisk}},
       arm64(1),
       {"hw_model:vmware7,1", "ioreg_contains:vmware", "hv_vmm_present:1"}},
      {"VirtualBox's USB devices",
       {{kIoreg, kRealMac + kVirtualBoxUsb}},
       arm64(0),
       {"ioreg_contains:virtualbox"}},
      {"QEMU's disk", {{kIoreg, kRealMac + kQemuDisk}}, arm64(0), {"ioreg_contains:qemu"}},
      {"QEMU's tablet", {{kIoreg, kRealMac + kQemuTablet}}, arm64(0), {"ioreg_contains:qemu"}},
      {"a guest with a real Mac's model and the hypervisor bit hidden",
       {{kCpu, real_cpu},
        {kModel, "iMacPro1,1\n"},
        {kIoreg, kDressedUpGuest},
        {kProfiler, "Model Name: iMac Pro\nModel Identifier: iMacPro1,1\n"}},
       intel(0, "FPU VME DE PSE TSC MSR PAE MCE CX8 APIC SEP"),
       {"pci_vendor_id:0x1af4"}},
      // The software, the volume and the switch of a developer's Mac inside a QEMU guest: only the
      // guest's own hardware names it.
      {"a developer's Mac that is a QEMU guest",
       {{kIoreg, kRealMac + kVirtualBoxInstalled + kVmHostClients + kUserVolume + kKvmSwitch +
                     kQemuTablet}},
       arm64(0),
       {"ioreg_contains:qemu"}},
  };
  for (const FactsCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ShellRunner shell = [&c](const std::string& line) {
      const auto it = c.commands.find(line);
      return it == c.commands.end() ? std::string() : it->second;
    };
    const auto [detected, evidence] = _detect_vm_guest(shell, [&c] { return c.hypervisor; });
    EXPECT_EQ(evidence, c.evidence);
    EXPECT_EQ(detected, !c.evidence.empty());
  }
}

// Where in the registry a hint counts, one property at a time under a plain entry or the
// platform device.
TEST(IoregIdentity, OnlyHardwareIdentityCounts) {
  const auto under = [](const char* klass, const std::string& property) {
    return std::string("+-o X  <class ") + klass + ", id 0x1, retain 1>\n  | {\n  |   " + property +
           "\n  | }\n";
  };
  const auto hint = [](std::string_view h) {
    for (std::size_t k = 0; k < VM_GUEST_HINTS.size(); ++k) {
      if (VM_GUEST_HINTS[k] == h) return std::optional<std::size_t>(k);
    }
    return std::optional<std::size_t>();
  };
  const struct {
    std::string text;
    std::optional<std::size_t> want;
  } cases[] = {
      {under("IOPlatformExpertDevice", R"io("manufacturer" = <"VMware, Inc.">)io"), hint("vmware")},
      {under("IOPlatformExpertDevice", R"io("product-name" = <"KVM Virtual Machine">)io"),
       hint("kvm")},
      {under("IOPlatformExpertDevice",
             R"io("compatible" = <"VirtualMac2,1","AppleVirtualPlatformARM">)io"),
       hint("virtualmac")},
      {"+-o Parallels-ARM  <class IOPlatformExpertDevice, id 0x1, retain 1>\n", hint("parallels")},
      // The platform's keys elsewhere are not the platform's identity.
      {under("IOService", R"io("product-name" = <"VMware">)io"), std::nullopt},
      {under("IOPCIDevice", R"io("model" = <"VMware SVGA II">)io"), hint("vmware")},
      {under("IOSCSIPeripheralDeviceNub", R"io("Vendor Identification" = "QEMU")io"), hint("qemu")},
      {under("IONVMeController", R"io("Model Number" = "Parallels Virtual NVMe Disk")io"),
       hint("parallels")},
      // A peripheral's KVM is a switch, but its other hints still count.
      {under("IOUSBHostDevice", R"io("USB Product Name" = "KVM over IP (VirtualBox edition)")io"),
       hint("virtualbox")},
      {under("IOUSBHostDevice", R"io("kUSBVendorString" = "KVM")io"), std::nullopt},
      // Names the user gives, the software's classes and ids, the processes.
      {under("IOHIDDevice", R"io("Product" = "Parallels Keyboard")io"), std::nullopt},
      {under("IOMedia", R"io("Content Hint" = "VMware")io"), std::nullopt},
      {under("IOService", R"io("IOUserClientCreator" = "pid 9, qemu-system-x86_64")io"),
       std::nullopt},
      {under("IOService", R"io("CFBundleIdentifier" = "com.vmware.kext.vmx86")io"), std::nullopt},
      {"+-o VMware Virtual Disk  <class IOMedia, id 0x1, retain 1>\n", std::nullopt},
      {under("IOService",
             R"io("Device Characteristics" = {"Serial Number"="VMware","Revision"="1"})io"),
       std::nullopt},
      {"", std::nullopt},
      {"garbage \" = without a key\n+-o\n  | \"unterminated\n", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read_ioreg_identity(c.text).hint, c.want);
  }
}

TEST(IoregIdentity, VirtualPciVendorsFromIdsAndNames) {
  const auto pci = [](const std::string& property) {
    return "+-o pci@0  <class IOPCIDevice, id 0x1, retain 1>\n  | {\n  |   " + property +
           "\n  | }\n";
  };
  const auto vendor = [](std::uint16_t id) { return virtual_pci_vendor_index(id); };
  const struct {
    std::string text;
    std::optional<std::size_t> want;
  } cases[] = {
      {pci(R"io("vendor-id" = <f41a0000>)io"), vendor(0x1af4)},
      {pci(R"io("vendor-id" = <AD150000>)io"), vendor(0x15ad)},
      {pci(R"io("subsystem-vendor-id" = <ee800000>)io"), vendor(0x80ee)},
      {pci(R"io("IOName" = "pci1ab8,4005")io"), vendor(0x1ab8)},
      {pci(R"io("compatible" = <"pciclass,030000","pci1414,5353">)io"), vendor(0x1414)},
      {pci(R"io("name" = <"pci1b36,000d">)io"), vendor(0x1b36)},
      // Real hardware: Intel, Apple, Broadcom.
      {pci(R"io("vendor-id" = <86800000>)io"), std::nullopt},
      {pci(R"io("compatible" = <"pci106b,1801","pci14e4,4433">)io"), std::nullopt},
      // The list order decides between two.
      {pci(R"io("vendor-id" = <ad150000>)io") + pci(R"io("vendor-id" = <f41a0000>)io"),
       vendor(0x1af4)},
      // Malformed data.
      {pci(R"io("vendor-id" = <f4>)io"), std::nullopt},
      {pci(R"io("vendor-id" = <zz1a0000>)io"), std::nullopt},
      {pci(R"io("IOName" = "pci1af4")io"), std::nullopt},
      // A name that is not a PCI name property.
      {pci(R"io("BSD Name" = "pci1af4,1000")io"), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read_ioreg_identity(c.text).pci_vendor, c.want);
  }
  for (std::size_t k = 0; k < VIRTUAL_PCI_VENDORS.size(); ++k) {
    EXPECT_EQ(virtual_pci_vendor_index(VIRTUAL_PCI_VENDORS[k].id), k);
  }
  EXPECT_EQ(pci_vendor_evidence(0), "pci_vendor_id:0x1af4");
  EXPECT_EQ(pci_vendor_evidence(2), "pci_vendor_id:0x15ad");
}

}  // namespace
}  // namespace velmora
