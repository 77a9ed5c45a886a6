// The Windows tool tables: names, folders and signers of every row, look-alikes that must not
// match, and the order of rows where two could hold.
#include <map>

#include <gtest/gtest.h>

#include "environment/signatures.h"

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

void expect_cases(const std::vector<Case>& cases, const IdentityLookup& identity = nullptr) {
  for (const Case& c : cases) {
    const std::vector<ProcessEntry> procs = {{7, c.name, c.exe}};
    EXPECT_EQ(label_of(detect_tools(windows_vm_host_table(), procs, identity)), c.host)
        << c.name << " | " << c.exe;
    EXPECT_EQ(label_of(detect_tools(windows_remote_table(), procs, identity)), c.remote)
        << c.name << " | " << c.exe;
  }
}

TEST(WindowsToolTables, ExecutableNamesOfEveryRow) {
  expect_cases({
      {"VirtualBox.exe", "", "VirtualBox", ""},
      {"VirtualBoxVM.exe", "", "VirtualBox", ""},
      {"VBoxHeadless.exe", "", "VirtualBox", ""},
      {"VBoxSVC.exe", "", "VirtualBox", ""},
      {"vmware.exe", "", "VMware", ""},
      {"vmware-vmx.exe", "", "VMware", ""},
      {"vmplayer.exe", "", "VMware", ""},
      {"VmmemWSL", "", "WSL 2", ""},
      {"vmwp.exe", "", "Hyper-V", ""},
      {"vmmem", "", "Hyper-V", ""},
      {"qemu-system-x86_64.exe", "", "QEMU", ""},
      {"qemu-system-x86_64w.exe", "", "QEMU", ""},
      {"TeamViewer.exe", "", "", "TeamViewer"},
      {"TeamViewer_Service.exe", "", "", "TeamViewer"},
      {"tv_x64.exe", "", "", "TeamViewer"},
      {"TeamViewerQS_en.exe", "", "", "TeamViewer"},
      {"AnyDesk.exe", "", "", "AnyDesk"},
      {"AnyDesk-5a1b2c3d.exe", "", "", "AnyDesk"},
      {"rustdesk.exe", "", "", "RustDesk"},
      {"rustdesk-1.3.2-x86_64.exe", "", "", "RustDesk"},
      {"LogMeIn.exe", "", "", "LogMeIn"},
      {"LMIGuardianSvc.exe", "", "", "LogMeIn"},
      {"SRService.exe", "", "", "Splashtop"},
      {"Splashtop_Streamer_Windows.exe", "", "", "Splashtop"},
      {"parsecd.exe", "", "", "Parsec"},
      {"remoting_host.exe", "", "", "Chrome Remote Desktop"},
      {"vncserver.exe", "", "", "RealVNC"},
      {"tvnserver.exe", "", "", "TightVNC"},
      {"winvnc.exe", "", "", "UltraVNC"},
      {"ZohoURS.exe", "", "", "Zoho Assist"},
      {"ZA_Connect.exe", "", "", "Zoho Assist"},
      {"QuickAssist.exe", "", "", "Quick Assist"},
      {"rdpclip.exe", "", "", "Remote Desktop (built-in)"},
      {"RdpSa.exe", "", "", "Remote Desktop (built-in)"},
      // Letter case and surrounding blanks do not matter.
      {"  ANYDESK.EXE ", "", "", "AnyDesk"},
  });
}

TEST(WindowsToolTables, InstallFoldersCatchRenamedExecutables) {
  expect_cases({
      {"x.exe", "C:\\Program Files\\Oracle\\VirtualBox\\x.exe", "VirtualBox", ""},
      {"x.exe", "C:\\Program Files (x86)\\VMware\\VMware Workstation\\x.exe", "VMware", ""},
      {"x.exe", "C:\\Program Files\\qemu\\x.exe", "QEMU", ""},
      {"x.exe", "C:\\Program Files\\TeamViewer\\x.exe", "", "TeamViewer"},
      {"x.exe", "C:\\Program Files (x86)\\AnyDesk\\x.exe", "", "AnyDesk"},
      {"x.exe", "C:\\Program Files (x86)\\AnyDesk-5a1b2c3d\\x.exe", "", "AnyDesk"},
      {"x.exe", "C:\\Program Files\\RustDesk\\x.exe", "", "RustDesk"},
      {"x.exe", "C:\\Program Files (x86)\\LogMeIn\\x64\\x.exe", "", "LogMeIn"},
      {"x.exe", "C:\\Program Files (x86)\\Splashtop\\Splashtop Remote\\Server\\x.exe", "",
       "Splashtop"},
      {"x.exe", "C:\\Program Files\\Parsec\\x.exe", "", "Parsec"},
      {"x.exe", "C:\\Program Files (x86)\\Google\\Chrome Remote Desktop\\130.0\\x.exe", "",
       "Chrome Remote Desktop"},
      {"x.exe", "C:\\Program Files\\RealVNC\\VNC Server\\x.exe", "", "RealVNC"},
      {"x.exe", "C:\\Program Files\\TightVNC\\x.exe", "", "TightVNC"},
      {"x.exe", "C:\\Program Files\\uvnc bvba\\UltraVNC\\x.exe", "", "UltraVNC"},
      {"x.exe", "C:\\Program Files (x86)\\ZohoMeeting\\ZohoAssist\\x.exe", "", "Zoho Assist"},
      {"x.exe",
       "C:\\Program "
       "Files\\WindowsApps\\MicrosoftCorporationII.QuickAssist_2.0.32.0_x64__8wekyb3d8bbwe"
       "\\Microsoft.RemoteAssistance.QuickAssist\\x.exe",
       "", "Quick Assist"},
      // The reported exe keeps its letter case (checked below); matching ignores it.
      {"x.exe", "C:\\PROGRAM FILES\\TEAMVIEWER\\X.EXE", "", "TeamViewer"},
  });
}

// Other programs whose names or folders resemble a tool's.
TEST(WindowsToolTables, LookAlikesDoNotMatch) {
  expect_cases({
      {"", "", "", ""},
      {"anydesktop.exe", "", "", ""},
      {"myanydesk.exe", "", "", ""},
      {"notes-about-teamviewer.exe", "", "", ""},
      {"teamviewerfan.exe", "", "", ""},
      {"parsec.exe", "", "", ""},
      {"vncviewer.exe", "", "", ""},  // RealVNC's viewer connects out; it shares nothing
      {"tvnviewer.exe", "", "", ""},
      {"rdpclipx.exe", "", "", ""},
      {"mstsc.exe", "", "", ""},  // the Remote Desktop client, which drives another computer
      {"vmwp-helper.exe", "", "", ""},
      {"vmcompute.exe", "", "", ""},  // runs whenever Hyper-V is enabled, with or without a VM
      {"vmtoolsd.exe", "", "", ""},   // VMware Tools inside a guest: the guest probe's business
      {"qemu-img.exe", "", "", ""},
      {"virtualboxfan.exe", "", "", ""},
      {"chrome.exe", "C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe", "", ""},
      {"x.exe", "C:\\Users\\c\\Documents\\teamviewer-notes\\x.exe", "", ""},
      {"x.exe", "C:\\Users\\c\\anydeskstuff\\x.exe", "", ""},
      {"x.exe", "C:\\Program Files\\RealVNC\\VNC Viewer\\x.exe", "", ""},
      {"x.exe", "C:\\Program Files\\Oracle\\Java\\x.exe", "", ""},
      {"x.exe", "C:\\Program Files\\VMware\\VMware Horizon View Client\\x.exe", "", ""},
      // macOS forms belong to the macOS tables.
      {"AnyDesk", "/Applications/AnyDesk.app/Contents/MacOS/AnyDesk", "", ""},
      {"VBoxHeadless", "", "", ""},
  });
}

TEST(WindowsToolTables, EarlierRowsWin) {
  // WSL 2's memory process before Hyper-V's; a TeamViewer file inside an AnyDesk folder is
  // TeamViewer.
  expect_cases({
      {"vmmemwsl", "", "WSL 2", ""},
      {"TeamViewer.exe", "C:\\Program Files (x86)\\AnyDesk\\TeamViewer.exe", "", "TeamViewer"},
  });
  const std::vector<ProcessEntry> procs = {{9, "AnyDesk.exe", "C:\\PROGRAM FILES\\ANYDESK.EXE"},
                                           {3, "explorer.exe", "C:\\Windows\\explorer.exe"},
                                           {5, "tvnserver.exe", ""}};
  EXPECT_EQ(detect_tools(windows_remote_table(), procs),
            (std::vector<ToolHit>{{"AnyDesk", 9, "C:\\PROGRAM FILES\\ANYDESK.EXE"},
                                  {"TightVNC", 5, ""}}));
}

// A renamed copy is known by its signer where the row has one; publishers that also sign
// everyday software are not in the tables, and a look-alike publisher is not enough.
TEST(WindowsToolTables, SignersOfRowsThatHaveOne) {
  std::map<std::int64_t, CodeIdentity> ids = {
      {1, {"AnyDesk Software GmbH", ""}},
      {2, {"TeamViewer Germany GmbH", ""}},
      {3, {"TeamViewer GmbH", ""}},
      {4, {"Purslane Ltd.", ""}},
      {5, {"Splashtop Inc.", ""}},
      {6, {"RealVNC Ltd", ""}},
      {7, {"GlavSoft LLC.", ""}},
      {8, {"uvnc bvba", ""}},
      {9, {"Google LLC", ""}},
      {10, {"Microsoft Corporation", ""}},
      {11, {"Oracle America, Inc.", ""}},
      {12, {"AnyDesk Software GmbH Fan Club", ""}},
      {13, {"anydesk software gmbh", ""}},
      {14, {"", ""}},
  };
  int asked = 0;
  const IdentityLookup identity = [&](const ProcessEntry& p) -> const CodeIdentity& {
    ++asked;
    return ids.at(p.pid);
  };
  std::vector<ProcessEntry> procs;
  for (const auto& [pid, id] : ids) procs.push_back({pid, "helper.exe", "C:\\Temp\\helper.exe"});
  const std::vector<ToolHit> hits = detect_tools(windows_remote_table(), procs, identity);
  std::map<std::int64_t, std::string> labels;
  for (const ToolHit& h : hits) labels[h.pid] = h.label;
  EXPECT_EQ(labels, (std::map<std::int64_t, std::string>{{1, "AnyDesk"},
                                                         {2, "TeamViewer"},
                                                         {3, "TeamViewer"},
                                                         {4, "RustDesk"},
                                                         {5, "Splashtop"},
                                                         {6, "RealVNC"},
                                                         {7, "TightVNC"},
                                                         {8, "UltraVNC"}}));
  EXPECT_EQ(asked, static_cast<int>(ids.size()));  // once per process, not once per row
  // No row of the virtualisation table has a signer: nothing is asked.
  asked = 0;
  EXPECT_TRUE(detect_tools(windows_vm_host_table(), procs, identity).empty());
  EXPECT_EQ(asked, 0);
}

}  // namespace
}  // namespace velmora
