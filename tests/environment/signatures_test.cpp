#include "environment/signatures.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

struct Case {
  std::string name, exe;
  std::string host;    // expected label from the virtualisation table, "" for none
  std::string remote;  // expected label from the remote-access table, "" for none
};

const Case kCases[] = {
    {"", "", "", ""},
    {"VBoxHeadless", "", "VirtualBox", ""},
    {"VirtualBoxVM", "", "", ""},
    {"VirtualBoxVM", "/Applications/VirtualBox.app/Contents/MacOS/VirtualBoxVM", "VirtualBox", ""},
    {"vmware-vmx", "", "VMware", ""},
    {"x", "/Library/Application Support/VMware/bin/x", "VMware", ""},
    {"x", "/opt/vmware-tools/x", "", ""},
    {"prl_client_app", "/Applications/Parallels Desktop.app/Contents/MacOS/prl_client_app",
     "Parallels", ""},
    {"  utm  ", "", "UTM", ""},
    {"utmctl", "", "", ""},
    // An earlier row wins: a QEMU inside UTM is labelled UTM.
    {"qemu-system-aarch64", "/Applications/UTM.app/Contents/XPCServices/qemu", "UTM", ""},
    {"qemu-system-aarch64", "", "QEMU", ""},
    {"qemu-img", "", "", ""},
    {"qemu-img", "/usr/local/bin/qemu-img", "QEMU", ""},
    {"Parsec", "", "", "Parsec"},
    {"parsecd", "", "", ""},
    {"parsecd", "/Applications/Parsec.app/Contents/MacOS/parsecd", "", "Parsec"},
    {"Chrome Remote Desktop Host", "", "", "Chrome Remote Desktop"},
    {"Remote Desktop Connection", "", "", "Microsoft Remote Desktop"},
    {"x", "/opt/google/chrome-remote-desktop/x", "", "Chrome Remote Desktop"},
    {"screensharingd", "", "", "Apple Remote (built-in)"},
    {"screensharingd", "/somewhere/else", "", "Apple Remote (built-in)"},
    {"screensharingagent", "", "", ""},
    {"ARDAgent", "", "", "Apple Remote (built-in)"},
    {"AnyDesk", "/tmp/AnyDesk", "", "AnyDesk"},
    {"x", "/APPLICATIONS/TEAMVIEWER.APP/CONTENTS/MACOS/TEAMVIEWER", "", "TeamViewer"},
    {"LogMeInGUI", "", "", "LogMeIn"},
    {"y", "/Library/Splashtop Streamer/y", "", "Splashtop"},
    {"Jump Desktop Connect", "", "", "Jump Desktop"},
    {"rustdesk", "", "", "RustDesk"},
    {"z", "/Applications/Citrix Workspace.app/z", "", "Citrix"},
    // Both tables match the same process independently.
    {"vmware-citrix-bridge", "", "VMware", "Citrix"},
};

// Every text of every row, each on its own: the name or path holds that one text and nothing
// else the tables look for, so a typo in any single text leaves its case without a label.
const Case kEveryText[] = {
    // Virtualisation host tools.
    {"VirtualBox", "", "VirtualBox", ""},
    {"VBoxHeadless", "", "VirtualBox", ""},
    {"x", "/Applications/VirtualBox.app/Contents/MacOS/x", "VirtualBox", ""},
    {"vmware-vmx", "", "VMware", ""},
    {"x", "/Applications/VMware Fusion.app/Contents/MacOS/x", "VMware", ""},
    {"x", "/Library/Application Support/VMware/x", "VMware", ""},
    {"prl_parallels_helper", "", "Parallels", ""},
    {"x", "/Applications/Parallels Desktop.app/Contents/MacOS/x", "Parallels", ""},
    {"x", "/Library/Parallels/x", "Parallels", ""},
    {"UTM", "", "UTM", ""},
    {"x", "/Applications/UTM.app/Contents/MacOS/x", "UTM", ""},
    {"qemu-system-x86_64", "", "QEMU", ""},
    {"x", "/opt/qemu/bin/x", "QEMU", ""},
    // Remote-access tools.
    {"TeamViewer_Desktop", "", "", "TeamViewer"},
    {"x", "/Applications/TeamViewer.app/Contents/MacOS/x", "", "TeamViewer"},
    {"AnyDesk", "", "", "AnyDesk"},
    {"x", "/Applications/AnyDesk.app/Contents/MacOS/x", "", "AnyDesk"},
    {"RustDesk", "", "", "RustDesk"},
    {"x", "/Applications/RustDesk.app/Contents/MacOS/x", "", "RustDesk"},
    {"LogMeIn Client", "", "", "LogMeIn"},
    {"x", "/Library/Application Support/LogMeIn/x", "", "LogMeIn"},
    {"Splashtop Streamer", "", "", "Splashtop"},
    {"x", "/Applications/Splashtop Business.app/Contents/MacOS/x", "", "Splashtop"},
    {"Parsec", "", "", "Parsec"},
    {"x", "/Applications/Parsec.app/Contents/MacOS/x", "", "Parsec"},
    {"Jump Desktop Connect", "", "", "Jump Desktop"},
    {"x", "/Applications/Jump Desktop.app/Contents/MacOS/x", "", "Jump Desktop"},
    {"Chrome Remote Desktop Host", "", "", "Chrome Remote Desktop"},
    {"x", "/opt/google/chrome-remote-desktop/x", "", "Chrome Remote Desktop"},
    {"Remote Desktop Connection", "", "", "Microsoft Remote Desktop"},
    {"x", "/Applications/Microsoft Remote Desktop.app/Contents/MacOS/x", "",
     "Microsoft Remote Desktop"},
    {"Citrix Viewer", "", "", "Citrix"},
    {"x", "/Applications/Citrix Workspace.app/Contents/MacOS/x", "", "Citrix"},
    {"screensharingd", "", "", "Apple Remote (built-in)"},
    {"ARDAgent", "", "", "Apple Remote (built-in)"},
};

void expect_labels(const Case& c) {
  const std::vector<ProcessEntry> procs = {{42, c.name, c.exe}};
  const auto label = [](const std::vector<ToolHit>& hits) {
    return hits.empty() ? std::string() : hits.front().label;
  };
  const auto host = _detect_vm_host_tools(procs);
  const auto remote = _detect_remote_tools(procs);
  EXPECT_EQ(label(host), c.host) << c.name << " | " << c.exe;
  EXPECT_EQ(label(remote), c.remote) << c.name << " | " << c.exe;
  EXPECT_LE(host.size(), 1u);
  EXPECT_LE(remote.size(), 1u);
  for (const auto* hits : {&host, &remote}) {
    for (const ToolHit& h : *hits) {
      EXPECT_EQ(h.pid, 42);
      EXPECT_EQ(h.exe, c.exe);  // exactly as listed, letter case kept
    }
  }
}

TEST(Signatures, TableOfCases) {
  for (const Case& c : kCases) expect_labels(c);
}

TEST(Signatures, EveryTextOfEveryRowMatchesOnItsOwn) {
  for (const Case& c : kEveryText) expect_labels(c);
}

// The virtual machine managers of 2026, each beside a harmless process of a similar name.
TEST(Signatures, VirtualMachineHostsAndTheirLookAlikes) {
  const std::string vz =
      "/System/Library/Frameworks/Virtualization.framework/Versions/A/XPCServices/"
      "com.apple.Virtualization.VirtualMachine.xpc/Contents/MacOS/"
      "com.apple.Virtualization.VirtualMachine";
  const Case cases[] = {
      {"com.apple.Virtualization.VirtualMachine", vz, "Apple Virtualization", ""},
      {"com.apple.Virtualization.VirtualMachine", "", "Apple Virtualization", ""},
      {"", vz, "Apple Virtualization", ""},  // a root process whose name could not be read
      {"com.apple.Virtualization.VirtualMachineHelper", "/Users/a/bin/helper", "", ""},
      {"VirtualMachine", "/Users/a/Virtualization.framework/VirtualMachine", "", ""},
      {"tart", "/opt/homebrew/Cellar/tart/2.20.0/libexec/tart.app/Contents/MacOS/tart", "Tart", ""},
      {"x", "/Users/a/.local/share/tart.app/Contents/MacOS/x", "Tart", ""},
      {"start", "/usr/bin/start", "", ""},
      {"tartufo", "/opt/homebrew/bin/tartufo", "", ""},
      {"limactl", "/opt/homebrew/bin/limactl", "Lima", ""},
      {"limactl-mcp", "/opt/homebrew/bin/limactl-mcp", "", ""},
      {"lima-guestagent", "", "", ""},
      {"vfkit", "/opt/homebrew/bin/vfkit", "vfkit", ""},
      {"vfkit-helper", "/usr/local/bin/vfkit-helper", "", ""},
      {"VirtualBuddy", "/Applications/VirtualBuddy.app/Contents/MacOS/VirtualBuddy", "VirtualBuddy",
       ""},
      {"VirtualBuddyHelper", "/Applications/VirtualBuddy.app/Contents/MacOS/VirtualBuddyHelper",
       "VirtualBuddy", ""},
      {"Buddy", "/Applications/Buddy.app/Contents/MacOS/Buddy", "", ""},
      {"OrbStack Helper", "/Applications/OrbStack.app/Contents/MacOS/OrbStack Helper", "OrbStack",
       ""},
      {"OrbStack Helper", "", "OrbStack", ""},
      {"Orbit Helper", "/Applications/Orbit.app/Contents/MacOS/Orbit Helper", "", ""},
      {"multipassd", "/Library/Application Support/com.canonical.multipass/bin/multipassd",
       "Multipass", ""},
      {"multipassword", "/Applications/multipassword.app/Contents/MacOS/multipassword", "", ""},
      // The specified rows still decide first: a QEMU of Lima's is labelled QEMU.
      {"qemu-system-aarch64", "/opt/homebrew/bin/qemu-system-aarch64", "QEMU", ""},
  };
  for (const Case& c : cases) expect_labels(c);
}

TEST(Signatures, HitsFollowProcessOrder) {
  const std::vector<ProcessEntry> procs = {{1, "AnyDesk", ""},
                                           {2, "launchd", "/sbin/launchd"},
                                           {3, "TeamViewer", ""},
                                           {4, "anydesk", ""}};
  EXPECT_EQ(_detect_remote_tools(procs),
            (std::vector<ToolHit>{{"AnyDesk", 1, ""}, {"TeamViewer", 3, ""}, {"AnyDesk", 4, ""}}));
  EXPECT_TRUE(_detect_vm_host_tools(procs).empty());
}

}  // namespace
}  // namespace velmora
