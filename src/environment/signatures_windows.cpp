// The tool tables of the Windows agent. Same form as the macOS tables: ordered rows, the first row
// that holds wins, labels kept as they stand.
//
// Names are the executable file names that Windows lists for a process (Toolhelp's szExeFile:
// "AnyDesk.exe"), compared after _norm; path texts are lower case with Windows separators. Names
// are tested for equality or by a prefix that only the product's own files use, never by a bare
// "contains": "anydesktop.exe" or "myteamviewernotes.exe" are other programs.
//
// Publishers are the subject names of the Authenticode certificates the vendors sign their
// executables with; Windows reports them where macOS reports a Team ID, so rows test them with
// team_id_is. A publisher is used only where the vendor makes remote-access tools alone: a
// publisher that also signs everyday software (Microsoft, Google, Oracle for Java, VMware and
// Broadcom for their clients and guest tools, LogMeIn for LastPass and GoTo Meeting, Zoho for its
// office suite) would flag the candidate's ordinary programs, so those rows match by name and
// path only.
//
// Sources (public vendor material and catalogues built from it):
// - Executable names and install folders: the LOLRMM catalogue (github.com/magicsword-io/LOLRMM,
//   yaml/<tool>.yaml: PEMetadata, InstallationPaths, Artifacts), which cites the vendors' own
//   firewall and deployment pages (support.anydesk.com/knowledge/firewall,
//   community.teamviewer.com "ports used by TeamViewer", zoho.com/assist/kb/firewall-configuration,
//   support.logmeininc.com allowlisting, support.google.com/chrome/a/answer/2799701).
// - AnyDesk's signer: the certificate LOLRMM records from AnyDesk's installer (CodeSigning,
//   "AnyDesk Software GmbH"). TeamViewer: the company's name on its manuals and current releases
//   ("TeamViewer GmbH" before 2021, "TeamViewer Germany GmbH" since). RustDesk: the author and
//   company name in RustDesk's own source and Windows resources ("Purslane Ltd.", and "Purslane
//   Tech Pte. Ltd." in newer releases). Splashtop: "Splashtop Inc." (its registry key and
//   publisher). RealVNC: "RealVNC Ltd". TightVNC: "GlavSoft LLC." (the copyright of TightVNC's
//   source). UltraVNC: "uvnc bvba" (its install folder, Program Files\uvnc bvba\UltraVNC).
// - Hyper-V's worker process vmwp.exe, one per running virtual machine, and the vmmem process
//   that shows a VM's memory: Microsoft's Hyper-V architecture page (learn.microsoft.com
//   virtualization/hyper-v-on-windows/reference/hyper-v-architecture) and WSL's documentation
//   (learn.microsoft.com/windows/wsl/wsl-config: the "VmmemWSL" process).
// - Quick Assist: quickassist.exe, the Microsoft Store package MicrosoftCorporationII.QuickAssist
//   (learn.microsoft.com/windows/client-management/client-tools/quick-assist).
// - Remote Desktop: rdpclip.exe and rdpinput.exe run inside a remote desktop session only (the
//   clipboard and input helpers the Remote Desktop Services host starts for it); RdpSa.exe is the
//   shadowing agent that starts when someone shadows this console.
#include "environment/signatures.h"

namespace velmora {

const SignatureTable& windows_vm_host_table() {
  static const SignatureTable table = {
      // Oracle also signs Java: names and the install folder only.
      {.label = "VirtualBox",
       .name_is = {"virtualbox.exe", "virtualboxvm.exe", "vboxheadless.exe", "vboxsvc.exe",
                   "vboxsds.exe", "vboxmanage.exe"},
       .path_contains = {R"(\oracle\virtualbox\)"}},
      // VMware (Broadcom) also signs Horizon Client and VMware Tools: names and folders only.
      // vmware-vmx.exe is the process of one running virtual machine.
      {.label = "VMware",
       .name_is = {"vmware.exe", "vmware-vmx.exe", "vmplayer.exe", "vmware-authd.exe"},
       .path_contains = {R"(\vmware\vmware workstation\)", R"(\vmware\vmware player\)"}},
      // Before Hyper-V: WSL 2's virtual machine shows as its own memory process on Windows 11.
      {.label = "WSL 2", .name_is = {"vmmemwsl", "vmmemwsl.exe"}},
      // One worker process per running VM (Hyper-V Manager's, Windows Sandbox's, Docker's, and
      // WSL 2's as well). A Windows that merely has Hyper-V or virtualisation-based security
      // enabled runs none.
      {.label = "Hyper-V", .name_is = {"vmwp.exe", "vmmem", "vmmem.exe"}},
      {.label = "QEMU", .name_begins = {"qemu-system"}, .path_contains = {R"(\qemu\)"}},
  };
  return table;
}

const SignatureTable& windows_remote_table() {
  static const SignatureTable table = {
      // QuickSupport downloads are named TeamViewerQS.exe, TeamViewerQS_en.exe, ...
      {.label = "TeamViewer",
       .name_is = {"teamviewer.exe", "teamviewer_service.exe", "teamviewer_desktop.exe",
                   "tv_w32.exe", "tv_x64.exe"},
       .name_begins = {"teamviewerqs"},
       .path_contains = {R"(\teamviewer\)"},
       .team_id_is = {"TeamViewer Germany GmbH", "TeamViewer GmbH"}},
      // Custom clients are AnyDesk-<id>.exe in AnyDesk-<id> folders.
      {.label = "AnyDesk",
       .name_is = {"anydesk.exe"},
       .name_begins = {"anydesk-"},
       .path_contains = {R"(\anydesk\)", R"(\anydesk-)"},
       .team_id_is = {"AnyDesk Software GmbH"}},
      // Downloads are named rustdesk-<version>-x86_64.exe. Forks sign under their own names.
      {.label = "RustDesk",
       .name_is = {"rustdesk.exe"},
       .name_begins = {"rustdesk-"},
       .path_contains = {R"(\rustdesk\)"},
       .team_id_is = {"Purslane Ltd.", "Purslane Ltd", "Purslane Tech Pte. Ltd."}},
      {.label = "LogMeIn",
       .name_is = {"logmein.exe", "logmeinsystray.exe", "lmiguardiansvc.exe", "lmiignition.exe"},
       .path_contains = {R"(\logmein\)"}},
      {.label = "Splashtop",
       .name_is = {"srservice.exe", "sragent.exe", "srfeature.exe", "srutility.exe",
                   "strwinclt.exe"},
       .name_begins = {"splashtop"},
       .path_contains = {R"(\splashtop\)"},
       .team_id_is = {"Splashtop Inc."}},
      {.label = "Parsec",
       .name_is = {"parsecd.exe", "pservice.exe"},
       .path_contains = {R"(\parsec\)"}},
      // Google signs Chrome too: names and the install folder only.
      {.label = "Chrome Remote Desktop",
       .name_is = {"remoting_host.exe", "remoting_desktop.exe", "remote_assistance_host.exe"},
       .path_contains = {R"(\chrome remote desktop\)"}},
      {.label = "RealVNC",
       .name_is = {"vncserver.exe", "vncagent.exe", "vncserverui.exe"},
       .path_contains = {R"(\realvnc\vnc server\)"},
       .team_id_is = {"RealVNC Ltd", "RealVNC Limited"}},
      {.label = "TightVNC",
       .name_is = {"tvnserver.exe"},
       .path_contains = {R"(\tightvnc\)"},
       .team_id_is = {"GlavSoft LLC.", "GlavSoft LLC"}},
      {.label = "UltraVNC",
       .name_is = {"winvnc.exe"},
       .path_contains = {R"(\ultravnc\)"},
       .team_id_is = {"uvnc bvba"}},
      // Zoho signs its office suite too.
      {.label = "Zoho Assist",
       .name_is = {"zohours.exe", "zohoursservice.exe", "za_connect.exe", "zaservice.exe",
                   "za_access.exe", "zohotray.exe"},
       .path_contains = {R"(\zohoassist\)", R"(\zoho assist\)"}},
      // Microsoft signs everything on the system: names and the package folder only.
      {.label = "Quick Assist",
       .name_is = {"quickassist.exe"},
       .path_contains = {R"(\microsoftcorporationii.quickassist_)"}},
      {.label = "Remote Desktop (built-in)",
       .name_is = {"rdpclip.exe", "rdpinput.exe", "rdpsa.exe"}},
  };
  return table;
}

}  // namespace velmora
