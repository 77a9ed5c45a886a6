#include "environment/signatures.h"

#include <algorithm>

#include "environment/text.h"
#include "platform/host_os.h"

namespace velmora {

// Team IDs and bundle identifiers come from public package metadata: Installomator's labels
// (github.com/Installomator/Installomator, fragments/labels/<label>.sh, expectedTeamID) and
// Homebrew's casks (github.com/Homebrew/homebrew-cask, Casks/<letter>/<cask>.rb: launchctl labels,
// quit/pkgutil bundle ids, app paths). A Team ID is used only where it belongs to the tool's
// vendor alone; vendors that sign unrelated products too (Google, Microsoft, Apple) are matched
// by signing identifier instead.
const SignatureTable& vm_host_table() {
  static const SignatureTable table = {
      // Installomator virtualbox: VB5E2TV963.
      {.label = "VirtualBox",
       .name_is = {"virtualbox", "vboxheadless"},
       .path_contains = {"/virtualbox.app/"},
       .team_id_is = {"VB5E2TV963"}},
      // Installomator vmwarefusion: EG7KH642X6.
      {.label = "VMware",
       .name_contains = {"vmware"},
       .path_contains = {"/vmware fusion.app/", "/vmware/"},
       .team_id_is = {"EG7KH642X6"}},
      // Installomator parallels (name "Parallels Desktop"): 4C6364ACXT.
      {.label = "Parallels",
       .name_contains = {"parallels"},
       .path_contains = {"/parallels desktop.app/", "/parallels/"},
       .team_id_is = {"4C6364ACXT"}},
      // Installomator utm: WDNLXAD4W8.
      {.label = "UTM",
       .name_is = {"utm"},
       .path_contains = {"/utm.app/"},
       .team_id_is = {"WDNLXAD4W8"}},
      // QEMU is open source; Homebrew's and MacPorts' builds are signed ad hoc (with the
      // hypervisor entitlement), so there is no Team ID to test.
      {.label = "QEMU", .name_begins = {"qemu-system"}, .path_contains = {"/qemu"}},

      // Apple's Virtualization framework runs each virtual machine of UTM's Apple back end,
      // Tart, VirtualBuddy, Lima, vfkit (Podman), OrbStack and Docker Desktop in one process of
      // its own XPC service, on the sealed system volume:
      // /System/Library/Frameworks/Virtualization.framework/Versions/A/XPCServices/
      // com.apple.Virtualization.VirtualMachine.xpc/Contents/MacOS/
      // com.apple.Virtualization.VirtualMachine. Apple signs its platform binaries with the bundle
      // id as identifier. The process runs only while a virtual machine does.
      {.label = "Apple Virtualization",
       .name_is = {"com.apple.virtualization.virtualmachine"},
       .path_contains = {"/virtualization.framework/versions/a/xpcservices/"
                         "com.apple.virtualization.virtualmachine.xpc/"},
       .signing_id_begins = {"com.apple.virtualization.virtualmachine"}},
      // Tart (Cirrus Labs): the tart executable inside tart.app (Homebrew cirruslabs/cli/tart and
      // the release tarball install tart.app/Contents/MacOS/tart). No Team ID found.
      {.label = "Tart", .name_is = {"tart"}, .path_contains = {"/tart.app/"}},
      // Lima: limactl runs each instance's host agent ("limactl hostagent"), with the VM inside
      // it (vz) or in a qemu-system child. Signed ad hoc: no Team ID.
      {.label = "Lima", .name_is = {"limactl"}},
      // vfkit (crc-org/vfkit, Podman's machine provider): one vfkit process per VM.
      {.label = "vfkit", .name_is = {"vfkit"}},
      // Installomator virtualbuddy: 8C7439RJLG.
      {.label = "VirtualBuddy",
       .name_is = {"virtualbuddy"},
       .path_contains = {"/virtualbuddy.app/"},
       .team_id_is = {"8C7439RJLG"}},
      // OrbStack: its VM runs in "OrbStack Helper" inside OrbStack.app. Installomator orbstack:
      // HUAQ24HBR6.
      {.label = "OrbStack",
       .name_is = {"orbstack helper"},
       .path_contains = {"/orbstack.app/"},
       .team_id_is = {"HUAQ24HBR6"}},
      // Canonical Multipass: the multipassd daemon in
      // /Library/Application Support/com.canonical.multipass/bin/. Installomator multipass:
      // X4QN7LTP59.
      {.label = "Multipass",
       .name_is = {"multipassd"},
       .path_contains = {"/com.canonical.multipass/"},
       .team_id_is = {"X4QN7LTP59"}},
      // Whatever it is called and wherever it lies: the kernel lets only a process that holds
      // one of these entitlements run virtual machines. Apple's pages:
      // com.apple.security.hypervisor (the Hypervisor framework, "required to use the
      // Hypervisor APIs in any process", macOS 11+), com.apple.vm.hypervisor (the same before
      // macOS 11), com.apple.security.virtualization (the Virtualization framework). QEMU,
      // UTM, VirtualBox and Apple's own VM service hold one.
      {.label = "Hypervisor user",
       .entitlement_is = {"com.apple.security.hypervisor", "com.apple.vm.hypervisor",
                          "com.apple.security.virtualization"}},
  };
  return table;
}

const std::vector<std::string>& tested_entitlements() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (const SignatureTable* table : {&vm_host_table(), &remote_table()}) {
      for (const SignatureRow& row : *table) {
        for (std::string_view e : row.entitlement_is) all.emplace_back(e);
      }
    }
    return all;
  }();
  return names;
}

const SignatureTable& remote_table() {
  static const SignatureTable table = {
      // Installomator teamviewer, teamviewerhost, teamviewerqs: H7UGFBUGV6.
      {.label = "TeamViewer",
       .name_contains = {"teamviewer"},
       .path_contains = {"/teamviewer.app/"},
       .team_id_is = {"H7UGFBUGV6"}},
      // Installomator anydesk: KHRWM533LU.
      {.label = "AnyDesk",
       .name_contains = {"anydesk"},
       .path_contains = {"/anydesk.app/"},
       .team_id_is = {"KHRWM533LU"}},
      // Installomator rustdesk: HZF9JMC8YN. Forks re-sign under their own Team ID.
      {.label = "RustDesk",
       .name_contains = {"rustdesk"},
       .path_contains = {"/rustdesk.app/"},
       .team_id_is = {"HZF9JMC8YN"}},
      // LogMeIn (now GoTo) signs under GFNFVT632V (Installomator gotomeeting, goto), which also
      // signs the GoTo meeting apps: no Team ID of the remote-access tool alone.
      {.label = "LogMeIn", .name_contains = {"logmein"}, .path_contains = {"/logmein"}},
      // Installomator splashtopstreamer: CPQQ3AW49Y.
      {.label = "Splashtop",
       .name_contains = {"splashtop"},
       .path_contains = {"/splashtop"},
       .team_id_is = {"CPQQ3AW49Y"}},
      // Installomator parsec: Y9MY52XZDB.
      {.label = "Parsec",
       .name_is = {"parsec"},
       .path_contains = {"/parsec.app/"},
       .team_id_is = {"Y9MY52XZDB"}},
      // Installomator jumpdesktop: 2HCKV38EEC.
      {.label = "Jump Desktop",
       .name_contains = {"jump desktop"},
       .path_contains = {"/jump desktop.app/"},
       .team_id_is = {"2HCKV38EEC"}},
      // Before "remote desktop": every Chrome Remote Desktop name also contains that text.
      // Google signs Chrome too, so the host is told apart by identifier: its bundle ids begin
      // com.google.chromeremotedesktop (cask chrome-remote-desktop-host:
      // ...me2me-host-uninstaller);
      // Chromium builds use org.chromium.chromoting (the cask's launchd label).
      {.label = "Chrome Remote Desktop",
       .name_contains = {"chrome remote desktop"},
       .path_contains = {"/chrome-remote-desktop"},
       .signing_id_begins = {"com.google.chromeremotedesktop", "org.chromium.chromoting"}},
      // Microsoft signs Office too. Cask windows-app (Microsoft Remote Desktop's successor)
      // installs and keeps the bundle id com.microsoft.rdc.macos.
      {.label = "Microsoft Remote Desktop",
       .name_contains = {"remote desktop"},
       .path_contains = {"/microsoft remote desktop.app/"},
       .signing_id_begins = {"com.microsoft.rdc."}},
      // Installomator citrixworkspace: S272Y5R93J.
      {.label = "Citrix",
       .name_contains = {"citrix"},
       .path_contains = {"/citrix"},
       .team_id_is = {"S272Y5R93J"}},
      {.label = "Apple Remote (built-in)", .name_is = {"screensharingd", "ardagent"}},

      // VNC servers. RealVNC (cask vnc-server): launchd com.realvnc.vncserver and
      // com.realvnc.vncagent.*, installed under /Applications/RealVNC/; Installomator
      // realvncserver: ZNCQ8JEH7X. "vncserver..." also names the servers of TigerVNC and
      // TightVNC, "x0vncserver" TigerVNC's desktop server, "osxvnc-server" Vine Server. macOS's
      // own Screen Sharing ("screensharingd", "ScreenSharingAgent", "Screen Sharing") stays with
      // the row above or unmatched.
      {.label = "VNC Server",
       .name_is = {"vncagent", "x0vncserver", "x11vnc", "osxvnc-server"},
       .name_begins = {"vncserver"},
       .path_contains = {"/realvnc/", "/vnc server.app/"},
       .team_id_is = {"ZNCQ8JEH7X"}},
      // Cask nomachine: /Applications/NoMachine.app, launchd com.nomachine.nxserver,
      // com.nomachine.server; /Library/Application Support/NoMachine. Its daemons are nxserver,
      // nxnode, nxplayer, nxclient and nxrunner (".bin" on macOS). Installomator nomachine:
      // 493C5JZAGR.
      {.label = "NoMachine",
       .name_contains = {"nomachine"},
       .name_begins = {"nxserver", "nxnode", "nxplayer", "nxclient", "nxrunner"},
       .path_contains = {"/nomachine.app/", "/nomachine/"},
       .team_id_is = {"493C5JZAGR"}},
      // ConnectWise ScreenConnect (formerly Control) installs /opt/connectwisecontrol-<id>.app
      // with launchd labels connectwisecontrol-<id>; older builds use screenconnect-<id>. The
      // bundle is renamed per instance, so only these prefixes are stable. No Team ID found.
      {.label = "ScreenConnect",
       .name_contains = {"screenconnect", "connectwisecontrol"},
       .path_contains = {"/connectwisecontrol-", "/screenconnect"}},
      // Cask todesk: /Applications/ToDesk.app, bundle id com.youqu.todesk.mac, launchd
      // com.youqu.todesk.*. "begins with": "autodesk" and "hoptodesk" contain "todesk".
      {.label = "ToDesk",
       .name_begins = {"todesk"},
       .path_contains = {"/todesk.app/"},
       .signing_id_begins = {"com.youqu.todesk"}},
      // Cask sunloginclient: /Applications/SunloginClient.app, bundle id
      // com.oray.sunlogin.macclient, launchd com.oray.sunlogin.*.
      {.label = "Sunlogin",
       .name_contains = {"sunlogin"},
       .path_contains = {"/sunlogin"},
       .signing_id_begins = {"com.oray.sunlogin"}},
      // Cask hoptodesk: HopToDesk.app, bundle id com.hoptodesk.hoptodesk, launchd
      // com.hoptodesk.HopToDesk_server / _service. A RustDesk fork under its own name.
      {.label = "HopToDesk",
       .name_contains = {"hoptodesk"},
       .path_contains = {"/hoptodesk.app/"},
       .signing_id_begins = {"com.hoptodesk."}},
      // Zoho Assist: the app is "Zoho Assist.app", its agents "ZohoAssist..." (Zoho's firewall
      // article lists the executables). No macOS bundle id or Team ID found in public metadata.
      {.label = "Zoho Assist",
       .name_contains = {"zohoassist", "zoho assist"},
       .path_contains = {"/zoho assist", "/zohoassist"}},
      // GoTo Resolve, the successor of LogMeIn's GoToAssist: /Applications/GoTo Resolve.app.
      // Its support pages give no macOS bundle id or Team ID; LogMeIn's own paths ("/logmein")
      // are caught by the LogMeIn row.
      {.label = "GoTo Resolve",
       .name_contains = {"gotoresolve", "goto resolve"},
       .path_contains = {"/goto resolve", "/gotoresolve"}},
      // Acronis Cyber Protect Connect, formerly Remotix (Installomator acroniscyberprotectconnect,
      // alias remotix: ZU2TV78AA6); the agent (cask remotix-agent) has bundle id
      // com.nulana.rxagentmac and launchd com.nulana.rxagentmac.*. Acronis signs its backup
      // products too, so the agent is told apart by identifier.
      {.label = "Acronis Remote",
       .name_contains = {"remotix", "cyber protect connect"},
       .name_begins = {"rxagent"},
       .path_contains = {"/remotix", "/acronis cyber protect connect"},
       .signing_id_begins = {"com.nulana.rxagent", "com.nulana.remotix"}},

      // iPhone Mirroring (macOS 15): /System/Applications/iPhone Mirroring.app, bundle id
      // com.apple.ScreenContinuity (Apple's platform binaries are signed with their bundle id).
      // It runs only while the user mirrors a phone or has the window open.
      {.label = "iPhone Mirroring",
       .name_is = {"iphone mirroring"},
       .path_contains = {"/iphone mirroring.app/"},
       .signing_id_begins = {"com.apple.screencontinuity"}},
      // An incoming Screen Sharing session: launchd starts
      // /System/Library/CoreServices/RemoteManagement/screensharingd.bundle/Contents/MacOS/
      // screensharingd when a viewer connects, and its file-copy helpers live in the same bundle.
      // By name it is the "Apple Remote (built-in)" row above; this row catches it by path when
      // its name could not be read (a root daemon). The per-user ScreensharingAgent.bundle and
      // the menu-bar SSMenuAgent.app wait for connections on every Mac with sharing on, and the
      // Screen Sharing app views other Macs: none of them is matched.
      {.label = "Screen Sharing (incoming)", .path_contains = {"/screensharingd.bundle/"}},
  };
  return table;
}

namespace {

template <typename Pred>
bool any_of_texts(const std::vector<std::string_view>& texts, Pred pred) {
  return std::any_of(texts.begin(), texts.end(), pred);
}

bool names_or_paths_hold(const SignatureRow& row, std::string_view n, std::string_view e) {
  if (!n.empty()) {
    if (any_of_texts(row.name_is, [&](std::string_view t) { return n == t; })) return true;
    if (any_of_texts(row.name_contains,
                     [&](std::string_view t) { return n.find(t) != std::string_view::npos; })) {
      return true;
    }
    if (any_of_texts(row.name_begins, [&](std::string_view t) { return n.starts_with(t); })) {
      return true;
    }
  }
  return !e.empty() && any_of_texts(row.path_contains, [&](std::string_view t) {
    return e.find(t) != std::string_view::npos;
  });
}

// `lower_prefix` is lower case; signing identifiers are ASCII reverse-DNS names.
bool begins_ignoring_case(std::string_view s, std::string_view lower_prefix) {
  if (s.size() < lower_prefix.size()) return false;
  for (std::size_t i = 0; i < lower_prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    if (c != lower_prefix[i]) return false;
  }
  return true;
}

bool identity_holds(const SignatureRow& row, const CodeIdentity& id) {
  if (!id.team_id.empty() &&
      any_of_texts(row.team_id_is, [&](std::string_view t) { return id.team_id == t; })) {
    return true;
  }
  if (!id.signing_id.empty() && any_of_texts(row.signing_id_begins, [&](std::string_view t) {
        return begins_ignoring_case(id.signing_id, t);
      })) {
    return true;
  }
  return std::ranges::any_of(id.entitlements, [&](const std::string& held) {
    return any_of_texts(row.entitlement_is, [&](std::string_view t) { return held == t; });
  });
}

bool has_identity_tests(const SignatureRow& row) {
  return !row.team_id_is.empty() || !row.signing_id_begins.empty() || !row.entitlement_is.empty();
}

}  // namespace

std::vector<ToolHit> detect_tools(const SignatureTable& table,
                                  const std::vector<ProcessEntry>& proc_list,
                                  const IdentityLookup& identity) {
  std::vector<ToolHit> hits;
  for (const ProcessEntry& p : proc_list) {
    const std::string n = _norm(p.name);
    const std::string e = _norm(p.exe);
    const CodeIdentity* id = nullptr;  // asked for only when a row needs it
    const auto row = std::find_if(table.begin(), table.end(), [&](const SignatureRow& r) {
      if (names_or_paths_hold(r, n, e)) return true;
      if (!identity || !has_identity_tests(r)) return false;
      if (id == nullptr) id = &identity(p);
      return identity_holds(r, *id);
    });
    if (row != table.end()) hits.push_back({std::string(row->label), p.pid, p.exe});
  }
  return hits;
}

std::vector<ToolHit> _detect_vm_host_tools(const std::vector<ProcessEntry>& proc_list,
                                           const IdentityLookup& identity) {
  return detect_tools(kWindowsHost ? windows_vm_host_table() : vm_host_table(), proc_list,
                      identity);
}

std::vector<ToolHit> _detect_remote_tools(const std::vector<ProcessEntry>& proc_list,
                                          const IdentityLookup& identity) {
  return detect_tools(kWindowsHost ? windows_remote_table() : remote_table(), proc_list, identity);
}

}  // namespace velmora
