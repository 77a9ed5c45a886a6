// The remote-access rows after Apple Remote, and the code-signature identity tests of every row.
#include <map>

#include <gtest/gtest.h>

#include "environment/signatures.h"
#include "environment/text.h"

namespace velmora {
namespace {

struct Case {
  std::string name, exe;
  std::string host;    // expected label from the virtualisation table, "" for none
  std::string remote;  // expected label from the remote-access table, "" for none
};

std::string label_of(const std::vector<ToolHit>& hits) {
  return hits.empty() ? std::string() : hits.front().label;
}

void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const std::vector<ProcessEntry> procs = {{7, c.name, c.exe}};
    EXPECT_EQ(label_of(_detect_vm_host_tools(procs)), c.host) << c.name << " | " << c.exe;
    EXPECT_EQ(label_of(_detect_remote_tools(procs)), c.remote) << c.name << " | " << c.exe;
  }
}

TEST(RemoteRows, NamesAndPathsOfTheAddedTools) {
  expect_cases({
      // VNC servers
      {"vncserver", "", "", "VNC Server"},
      {"vncserverui", "", "", "VNC Server"},
      {"vncagent", "", "", "VNC Server"},
      {"x0vncserver", "", "", "VNC Server"},
      {"x", "/Applications/RealVNC/VNC Server.app/Contents/MacOS/x", "", "VNC Server"},
      {"VNC Viewer", "/Applications/VNC Viewer.app/Contents/MacOS/vncviewer", "", ""},
      // NoMachine
      {"nxserver.bin", "", "", "NoMachine"},
      {"nxnode.bin", "/Applications/NoMachine.app/Contents/Frameworks/bin/nxnode.bin", "",
       "NoMachine"},
      {"nxd", "/Library/Application Support/NoMachine/bin/nxd", "", "NoMachine"},
      {"nxd", "", "", ""},
      // ScreenConnect: the bundle is named after the instance
      {"ConnectWiseControl Client", "", "", "ScreenConnect"},
      {"client", "/opt/connectwisecontrol-0a1b2c3d4e5f6789.app/Contents/MacOS/client", "",
       "ScreenConnect"},
      {"client", "/opt/screenconnect-0a1b2c3d.app/Contents/MacOS/client", "", "ScreenConnect"},
      // ToDesk, and the names that merely contain it
      {"ToDesk", "", "", "ToDesk"},
      {"ToDesk_Service", "", "", "ToDesk"},
      {"x", "/Applications/ToDesk.app/Contents/MacOS/x", "", "ToDesk"},
      {"AutodeskDesktopApp", "/Applications/Autodesk/AdODIS/V1/Access.app/Contents/MacOS/x", "",
       ""},
      {"HopToDesk", "", "", "HopToDesk"},
      {"x", "/Applications/HopToDesk.app/Contents/MacOS/x", "", "HopToDesk"},
      // Sunlogin
      {"SunloginClient", "", "", "Sunlogin"},
      {"x", "/Applications/SunloginClient.app/Contents/Helpers/x", "", "Sunlogin"},
      // Zoho Assist, GoTo Resolve
      {"ZohoAssist", "", "", "Zoho Assist"},
      {"agent", "/Applications/Zoho Assist.app/Contents/MacOS/agent", "", "Zoho Assist"},
      {"GoTo Resolve", "", "", "GoTo Resolve"},
      {"x", "/Applications/GoTo Resolve.app/Contents/MacOS/x", "", "GoTo Resolve"},
      {"GoTo", "/Applications/GoTo.app/Contents/MacOS/GoTo", "", ""},  // GoTo's meeting app
      // Acronis Remote (Remotix)
      {"Remotix Agent", "", "", "Acronis Remote"},
      {"rxagentmac", "", "", "Acronis Remote"},
      {"x", "/Applications/Acronis Cyber Protect Connect.app/Contents/MacOS/x", "",
       "Acronis Remote"},
      {"Acronis True Image", "/Applications/Acronis True Image.app/Contents/MacOS/x", "", ""},
      // iPhone Mirroring
      {"iPhone Mirroring",
       "/System/Applications/iPhone Mirroring.app/Contents/MacOS/iPhone Mirroring", "",
       "iPhone Mirroring"},
      {"iPhone Mirroring", "", "", "iPhone Mirroring"},
      {"", "/System/Applications/iPhone Mirroring.app/Contents/MacOS/iPhone Mirroring", "",
       "iPhone Mirroring"},
      {"iPhone Backup Extractor", "/Applications/iPhone Backup Extractor.app/Contents/MacOS/x", "",
       ""},
      // An incoming Screen Sharing session: the daemon by name (the earlier row) or by path
      {"screensharingd",
       "/System/Library/CoreServices/RemoteManagement/screensharingd.bundle/Contents/MacOS/"
       "screensharingd",
       "", "Apple Remote (built-in)"},
      {"",
       "/System/Library/CoreServices/RemoteManagement/screensharingd.bundle/Contents/MacOS/"
       "screensharingd",
       "", "Screen Sharing (incoming)"},
      {"SSFileCopyReceiver",
       "/System/Library/CoreServices/RemoteManagement/screensharingd.bundle/Contents/Support/"
       "SSFileCopyReceiver.bundle/Contents/MacOS/SSFileCopyReceiver",
       "", "Screen Sharing (incoming)"},
  });
}

// Present on every Mac with Screen Sharing or iPhone Mirroring available, with no session:
// the agents that wait for a connection, the menu-bar item, and the viewer for other Macs.
TEST(RemoteRows, TheWaitingScreenSharingAndMirroringPartsMatchNothing) {
  expect_cases({
      {"ScreensharingAgent",
       "/System/Library/CoreServices/RemoteManagement/ScreensharingAgent.bundle/Contents/MacOS/"
       "ScreensharingAgent",
       "", ""},
      {"SSMenuAgent",
       "/System/Library/CoreServices/RemoteManagement/SSMenuAgent.app/Contents/MacOS/SSMenuAgent",
       "", ""},
      {"Screen Sharing",
       "/System/Library/CoreServices/Applications/Screen Sharing.app/Contents/MacOS/Screen Sharing",
       "", ""},
      {"AppleVNCServer",
       "/System/Library/CoreServices/RemoteManagement/AppleVNCServer.bundle/Contents/MacOS/"
       "AppleVNCServer",
       "", ""},
      {"ScreenContinuityAgent", "", "", ""},
      {"iPhone", "", "", ""},
  });
  // Apple signs the whole system: only iPhone Mirroring's own identifier names it.
  IdentityCache cache([](std::int64_t pid) -> std::optional<CodeSignature> {
    if (pid == 40) return CodeSignature{"", "com.apple.ScreenContinuity", false};
    if (pid == 41) return CodeSignature{"", "com.apple.screensharing.agent", false};
    return CodeSignature{"", "com.apple.SSMenuAgent", false};
  });
  EXPECT_EQ(_detect_remote_tools({{40, "renamed", "/tmp/renamed"},
                                  {41, "ScreensharingAgent", ""},
                                  {42, "SSMenuAgent", ""}},
                                 cache.as_lookup()),
            (std::vector<ToolHit>{{"iPhone Mirroring", 40, "/tmp/renamed"}}));
}

// What the earlier rows decide stays decided: the added rows come after them.
TEST(RemoteRows, EarlierRowsKeepTheirResults) {
  expect_cases({
      {"Remote Desktop Connection", "", "", "Microsoft Remote Desktop"},
      {"Chrome Remote Desktop Host", "", "", "Chrome Remote Desktop"},
      {"screensharingd", "", "", "Apple Remote (built-in)"},
      {"screensharingagent", "", "", ""},
      {"parsecd", "", "", ""},
      {"rustdesk", "/Applications/HopToDesk.app/Contents/MacOS/rustdesk", "", "RustDesk"},
      {"LogMeIn GoTo Resolve helper", "", "", "LogMeIn"},
      {"x", "/APPLICATIONS/TEAMVIEWER.APP/CONTENTS/MACOS/TEAMVIEWER", "", "TeamViewer"},
  });
}

// Process names of a stock macOS 15 and of common applications: none is a tool.
TEST(RemoteRows, StockMacAndCommonAppsMatchNothing) {
  const char* const names[] = {
      "launchd",
      "kernel_task",
      "WindowServer",
      "loginwindow",
      "Dock",
      "Finder",
      "SystemUIServer",
      "ControlCenter",
      "NotificationCenter",
      "Spotlight",
      "mds",
      "mds_stores",
      "mdworker_shared",
      "coreaudiod",
      "bluetoothd",
      "cfprefsd",
      "distnoted",
      "trustd",
      "syspolicyd",
      "sharingd",
      "rapportd",
      "remoted",
      "remindd",
      "ScreenSharingAgent",
      "Screen Sharing",
      "SSMenuAgent",
      "AppleVNCServer",
      "RemoteManagementAgent",
      "screencaptureui",
      "nsurlsessiond",
      "UserEventAgent",
      "universalaccessd",
      "nesessionmanager",
      "airportd",
      "WiFiAgent",
      "Safari",
      "Google Chrome",
      "Google Chrome Helper (Renderer)",
      "Microsoft Word",
      "Microsoft Teams",
      "MSTeams",
      "zoom.us",
      "Slack",
      "Discord",
      "Code",
      "Spotify",
      "1Password",
      "Dropbox",
      "OneDrive",
      "Microsoft AutoUpdate",
      "Autodesk Fusion",
      "AutodeskDesktopApp",
      "Adobe Desktop Service",
      "Notion",
      "Obsidian",
      "Docker Desktop",
      "iTerm2",
      "Terminal",
      "Xcode",
      "Steam",
      "NordVPN",
      "Tailscale",
      "GoToMeeting",
      "Webex",
  };
  for (const char* name : names) {
    const std::vector<ProcessEntry> procs = {
        {9, name, std::string("/System/Library/CoreServices/") + name}};
    EXPECT_TRUE(_detect_vm_host_tools(procs).empty()) << name;
    EXPECT_TRUE(_detect_remote_tools(procs).empty()) << name;
  }
  const char* const paths[] = {
      "/System/Library/CoreServices/Applications/Screen Sharing.app/Contents/MacOS/Screen Sharing",
      ("/System/Library/CoreServices/RemoteManagement/AppleVNCServer.bundle/Contents/MacOS/"
       "AppleVNCServer"),
      "/Applications/Autodesk Fusion.app/Contents/MacOS/Autodesk Fusion",
      "/Applications/Microsoft Word.app/Contents/MacOS/Microsoft Word",
      "/Applications/GoToMeeting.app/Contents/MacOS/GoToMeeting",
  };
  for (const char* path : paths) {
    const std::vector<ProcessEntry> procs = {{9, "", path}};
    EXPECT_TRUE(_detect_remote_tools(procs).empty()) << path;
  }
}

// Signatures handed out by pid, with every read counted.
struct FakeSignatures {
  std::map<std::int64_t, CodeSignature> by_pid;
  std::map<std::int64_t, int> reads;
  SignatureReader reader() {
    return [this](std::int64_t pid) -> std::optional<CodeSignature> {
      ++reads[pid];
      auto it = by_pid.find(pid);
      if (it == by_pid.end()) return std::nullopt;
      return it->second;
    };
  }
};

const CodeSignature kTeamViewerSig{"H7UGFBUGV6", "com.teamviewer.TeamViewer", false};
const CodeSignature kChromeSig{"EQHXZ8M8AV", "com.google.Chrome", false};
const CodeSignature kCrdHostSig{"EQHXZ8M8AV", "com.google.chromeremotedesktop.me2me-host", false};

TEST(IdentityRows, RenamedToolsAreKnownByTheirSignature) {
  FakeSignatures sigs;
  sigs.by_pid = {
      {10, kTeamViewerSig},
      {11, kChromeSig},
      {12, kCrdHostSig},
      // ad hoc: identifier and Team ID chosen by whoever signed the copy
      {13, {"H7UGFBUGV6", "com.teamviewer.TeamViewer", true}},
      {14, {"UBF8T346G9", "com.microsoft.rdc.macos", false}},
      {15, {"UBF8T346G9", "com.microsoft.Word", false}},
      {16, {"VB5E2TV963", "org.virtualbox.app.VirtualBoxVM", false}},
      {17, {"", "COM.YOUQU.TODESK.mac", false}},  // identifiers compare without letter case
      {18, {"", "com.oray.sunloginx", false}},
      {20, {"S272Y5R93J", "com.citrix.receiver.nomas", false}},
      {21, {"HUAQ24HBR6", "dev.kdrag0n.MacVirt", false}},
      {22, {"", "com.apple.Virtualization.VirtualMachine", false}},
  };
  IdentityCache cache(sigs.reader());
  const std::vector<ProcessEntry> procs = {
      {10, "systemhelper", "/Users/c/Library/Application Support/systemhelper"},
      {11, "Google Chrome", "/Applications/Google Chrome.app/Contents/MacOS/Google Chrome"},
      {12, "helper", "/Users/c/Library/helper"},
      {13, "systemcontainer", "/tmp/systemcontainer"},
      {14, "Windows App", "/Applications/Windows App.app/Contents/MacOS/Windows App"},
      {15, "Microsoft Word", "/Applications/Microsoft Word.app/Contents/MacOS/Microsoft Word"},
      {16, "hostd", ""},
      {17, "td", ""},
      {18, "s", ""},
      {19, "unsigned", "/usr/local/bin/unsigned"},
      {20, "receiver", "/Users/c/Library/receiver"},
      {21, "vmgr", "/Users/c/Library/vmgr"},
      {22, "vm", "/private/tmp/vm"},
  };
  EXPECT_EQ(_detect_remote_tools(procs, cache.as_lookup()),
            (std::vector<ToolHit>{
                {"TeamViewer", 10, "/Users/c/Library/Application Support/systemhelper"},
                {"Chrome Remote Desktop", 12, "/Users/c/Library/helper"},
                {"Microsoft Remote Desktop", 14,
                 "/Applications/Windows App.app/Contents/MacOS/Windows App"},
                {"ToDesk", 17, ""},
                {"Sunlogin", 18, ""},
                {"Citrix", 20, "/Users/c/Library/receiver"},
            }));
  EXPECT_EQ(_detect_vm_host_tools(procs, cache.as_lookup()),
            (std::vector<ToolHit>{{"VirtualBox", 16, ""},
                                  {"OrbStack", 21, "/Users/c/Library/vmgr"},
                                  {"Apple Virtualization", 22, "/private/tmp/vm"}}));
  // One read per process although both tables asked.
  for (std::int64_t pid = 10; pid <= 22; ++pid) EXPECT_EQ(sigs.reads[pid], 1) << pid;
}

TEST(IdentityRows, ASignatureIsReadOnlyWhenARowNeedsIt) {
  FakeSignatures sigs;
  IdentityCache cache(sigs.reader());
  // Row 1 holds by name before any identity test is reached.
  EXPECT_EQ(_detect_remote_tools({{20, "TeamViewer", ""}}, cache.as_lookup()),
            (std::vector<ToolHit>{{"TeamViewer", 20, ""}}));
  EXPECT_EQ(sigs.reads.count(20), 0u);
  // Unsigned: the path still matches the last row; the signature was read once on the way.
  EXPECT_EQ(_detect_vm_host_tools({{21, "x", "/opt/qemu-x"}}, cache.as_lookup()),
            (std::vector<ToolHit>{{"QEMU", 21, "/opt/qemu-x"}}));
  EXPECT_EQ(sigs.reads[21], 1);
}

TEST(IdentityCache, ReadsOncePerRunningProcess) {
  FakeSignatures sigs;
  sigs.by_pid = {{30, kTeamViewerSig}};
  IdentityCache cache(sigs.reader());
  const ProcessEntry first{30, "a", "/x/a"};
  for (int pass = 0; pass < 5; ++pass) {
    EXPECT_EQ(cache.lookup(first), (CodeIdentity{"H7UGFBUGV6", "com.teamviewer.TeamViewer"}));
    cache.forget_gone({first});
  }
  EXPECT_EQ(sigs.reads[30], 1);

  // The same pid running another executable (exec, or a reused pid) is read again.
  const ProcessEntry second{30, "b", "/y/b"};
  cache.lookup(second);
  EXPECT_EQ(sigs.reads[30], 2);
  cache.forget_gone({second});
  EXPECT_EQ(cache.size(), 1u);

  // Gone from the listing: forgotten, and read afresh if the pid shows up again.
  cache.forget_gone({{31, "other", ""}});
  EXPECT_EQ(cache.size(), 0u);
  cache.lookup(second);
  EXPECT_EQ(sigs.reads[30], 3);

  // No pid: nothing to ask about.
  EXPECT_EQ(cache.lookup({0, "x", "/x"}), CodeIdentity{});
  EXPECT_EQ(sigs.reads.count(0), 0u);
}

// Reading a signature reads the executable, and in these places macOS may ask the candidate to let
// the agent in. The home folder comes from the user database; the same folders of every home
// under /Users count as well, so an unknown or unusual home opens none of them.
// A VM host copied into Downloads, renamed and re-signed ad hoc: its file is never read there, but
// the kernel's copy of its entitlements says it may run virtual machines.
TEST(IdentityRows, AHypervisorEntitlementIsAVmHostWhateverItIsCalled) {
  FakeSignatures sigs;
  sigs.by_pid = {{61, {"", "notes", true}}, {63, {"VB5E2TV963", "x", true}}};
  std::map<std::int64_t, int> asked;
  const std::map<std::int64_t, std::vector<std::string>> held = {
      {60, {"com.apple.security.hypervisor"}},
      {61, {"com.apple.security.virtualization"}},
      {62, {"com.apple.vm.hypervisor"}},
  };
  const EntitlementReader entitlements =
      [&](std::int64_t pid,
          const std::vector<std::string>& names) -> std::optional<std::vector<std::string>> {
    ++asked[pid];
    EXPECT_EQ(names, tested_entitlements());
    if (pid == 64) return std::nullopt;  // the system would not say
    const auto it = held.find(pid);
    return it == held.end() ? std::vector<std::string>{} : it->second;
  };
  IdentityCache cache(sigs.reader(), "/Users/c", entitlements);
  const std::vector<ProcessEntry> procs = {
      {60, "notes", "/Users/c/Downloads/notes"},  // guarded: signature not read
      {61, "helper", "/Users/c/Library/helper"},  // ad hoc, read
      {62, "svc", ""},                            // no path known
      {63, "editor", "/Applications/Editor.app/Contents/MacOS/editor"},  // no entitlement
      {64, "daemon", "/usr/libexec/daemon"},                             // not answered
  };
  for (int pass = 0; pass < 3; ++pass) {
    EXPECT_EQ(_detect_vm_host_tools(procs, cache.as_lookup()),
              (std::vector<ToolHit>{{"Hypervisor user", 60, "/Users/c/Downloads/notes"},
                                    {"Hypervisor user", 61, "/Users/c/Library/helper"},
                                    {"Hypervisor user", 62, ""}}));
    EXPECT_TRUE(_detect_remote_tools(procs, cache.as_lookup()).empty());
  }
  EXPECT_EQ(sigs.reads.count(60), 0u);
  for (std::int64_t pid = 60; pid <= 64; ++pid) EXPECT_EQ(asked[pid], 1) << pid;
  EXPECT_EQ(tested_entitlements(),
            (std::vector<std::string>{"com.apple.security.hypervisor", "com.apple.vm.hypervisor",
                                      "com.apple.security.virtualization"}));
  // Without an entitlement reader the row never holds: names and paths only, as before.
  IdentityCache without(sigs.reader(), "/Users/c");
  EXPECT_TRUE(_detect_vm_host_tools(procs, without.as_lookup()).empty());
}

TEST(FolderAccess, GuardedPlacesAreNeverRead) {
  const struct {
    const char* exe;
    const char* home;
    bool guarded;
  } cases[] = {
      {"/Users/alice/Desktop/TV.app/Contents/MacOS/TV", "/Users/alice", true},
      {"/Users/alice/Documents/tool", "/Users/alice", true},
      {"/Users/alice/Downloads/AnyDesk.app/Contents/MacOS/AnyDesk", "/Users/alice", true},
      {"/Users/alice/Library/Mobile Documents/com~apple~CloudDocs/x", "/Users/alice", true},
      {"/Users/alice/Library/CloudStorage/Dropbox/x", "/Users/alice", true},
      // other apps' containers, where sandboxed apps can keep and run programs
      {"/Users/alice/Library/Containers/com.example.app/Data/tool", "/Users/alice", true},
      {"/Users/alice/Library/Group Containers/ABCDE12345.group/x", "/Users/alice", true},
      {"/Users/bob/library/containers/x/Data/y", "", true},
      {"/Users/alice/Library/Containers", "/Users/alice", true},
      {"/Volumes/USB STICK/TeamViewer.app/Contents/MacOS/TeamViewer", "/Users/alice", true},
      {"/Volumes/share/x", "", true},
      {"/Network/Servers/nas/x", "/Users/alice", true},
      {"/net/nas/x", "/Users/alice", true},
      // letter case, the data volume's own path, "..", "//" and a home with a trailing "/"
      {"/users/ALICE/downloads/x", "/Users/alice", true},
      {"/System/Volumes/Data/Users/alice/Desktop/x", "/Users/alice", true},
      {"/Users/alice/Apps/../Desktop/x", "/Users/alice", true},
      {"//Users/alice//Downloads/x", "/Users/alice/", true},
      // a home elsewhere, and another user's folders
      {"/Users/Shared/Desktop/x", "/Users/alice", true},
      {"/home/alice/Downloads/x", "/home/alice", true},
      {"/home/alice/Downloads/x", "", false},
      {"/Users/bob/Downloads/x", "/Users/alice", true},
      {"/Users/bob/Downloads/x", "", true},
      // not guarded
      {"/Users/alice/Desktopper/x", "/Users/alice", false},
      {"/Users/alice/Library/Application Support/x/helper", "/Users/alice", false},
      {"/Users/alice/Library/ContainersX/x", "/Users/alice", false},
      {"/Library/Containers/x", "/Users/alice", false},
      {"/Users/alice/Applications/TV.app/Contents/MacOS/TV", "/Users/alice", false},
      {"/Users/alice", "/Users/alice", false},
      {"/Applications/TeamViewer.app/Contents/MacOS/TeamViewer", "/Users/alice", false},
      {"/VolumesX/x", "/Users/alice", false},
      {"/private/var/folders/ab/T/x", "/Users/alice", false},
      // no path known: the kernel still knows the process; a relative path may lie anywhere
      {"", "/Users/alice", false},
      {"Downloads/x", "/Users/alice", true},
      {"x", "/Users/alice", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(may_prompt_for_folder_access(c.exe, c.home), c.guarded)
        << c.exe << " | home " << c.home;
  }
}

TEST(FolderAccess, NameAndPathStillMatchWhereNoSignatureIsRead) {
  FakeSignatures sigs;
  sigs.by_pid = {{40, kTeamViewerSig}, {41, kTeamViewerSig}, {42, kTeamViewerSig}};
  IdentityCache cache(sigs.reader(), "/Users/alice");
  const std::vector<ProcessEntry> procs = {
      {40, "TeamViewer", "/Users/alice/Downloads/TeamViewer.app/Contents/MacOS/TeamViewer"},
      {41, "helper", "/Volumes/USB/helper"},
      {42, "helper", "/Users/alice/Applications/helper"},
  };
  EXPECT_EQ(
      _detect_remote_tools(procs, cache.as_lookup()),
      (std::vector<ToolHit>{{"TeamViewer", 40, procs[0].exe}, {"TeamViewer", 42, procs[2].exe}}));
  EXPECT_EQ(sigs.reads.count(40), 0u);
  EXPECT_EQ(sigs.reads.count(41), 0u);
  EXPECT_EQ(sigs.reads[42], 1);
  // The answer is kept like any other: the rule and the reader run once per process.
  _detect_remote_tools(procs, cache.as_lookup());
  EXPECT_EQ(sigs.reads.count(41), 0u);
  EXPECT_EQ(cache.size(), 2u);
}

TEST(IdentityCache, AdHocAndUnsignedProveNothing) {
  EXPECT_EQ(identity_from_signature(std::nullopt), CodeIdentity{});
  EXPECT_EQ(identity_from_signature(CodeSignature{"H7UGFBUGV6", "com.teamviewer.TeamViewer", true}),
            CodeIdentity{});
  EXPECT_EQ(identity_from_signature(kChromeSig), (CodeIdentity{"EQHXZ8M8AV", "com.google.Chrome"}));
}

// Row texts are compared with lower-cased names and paths, Team IDs exactly as Apple prints them.
TEST(SignatureTables, TextsAreInTheFormTheirTestsCompare) {
  for (const SignatureTable* table : {&vm_host_table(), &remote_table()}) {
    for (const SignatureRow& row : *table) {
      for (const auto* texts : {&row.name_is, &row.name_contains, &row.name_begins,
                                &row.path_contains, &row.signing_id_begins}) {
        for (std::string_view t : *texts) EXPECT_EQ(_norm(t), t) << row.label;
      }
      for (std::string_view t : row.team_id_is) {
        EXPECT_EQ(t.size(), 10u) << row.label;
        for (char c : t) EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) << row.label;
      }
    }
  }
}

}  // namespace
}  // namespace velmora
