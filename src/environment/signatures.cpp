#include "environment/signatures.h"

#include <algorithm>
#include <string_view>

#include "environment/text.h"

namespace velmora {
namespace {

// A row holds when any one of its tests holds. Every text is lower case; the process's name and
// exe are compared after _norm. Order in a table matters: the first row that holds wins.
struct SignatureRow {
  std::string_view label;
  std::vector<std::string_view> name_is = {};
  std::vector<std::string_view> name_contains = {};
  std::vector<std::string_view> name_begins = {};
  std::vector<std::string_view> path_contains = {};
};
using SignatureTable = std::vector<SignatureRow>;

const SignatureTable& vm_host_table() {
  static const SignatureTable table = {
      {.label = "VirtualBox",
       .name_is = {"virtualbox", "vboxheadless"},
       .path_contains = {"/virtualbox.app/"}},
      {.label = "VMware",
       .name_contains = {"vmware"},
       .path_contains = {"/vmware fusion.app/", "/vmware/"}},
      {.label = "Parallels",
       .name_contains = {"parallels"},
       .path_contains = {"/parallels desktop.app/", "/parallels/"}},
      {.label = "UTM", .name_is = {"utm"}, .path_contains = {"/utm.app/"}},
      {.label = "QEMU", .name_begins = {"qemu-system"}, .path_contains = {"/qemu"}},
  };
  return table;
}

const SignatureTable& remote_table() {
  static const SignatureTable table = {
      {.label = "TeamViewer",
       .name_contains = {"teamviewer"},
       .path_contains = {"/teamviewer.app/"}},
      {.label = "AnyDesk", .name_contains = {"anydesk"}, .path_contains = {"/anydesk.app/"}},
      {.label = "RustDesk", .name_contains = {"rustdesk"}, .path_contains = {"/rustdesk.app/"}},
      {.label = "LogMeIn", .name_contains = {"logmein"}, .path_contains = {"/logmein"}},
      {.label = "Splashtop", .name_contains = {"splashtop"}, .path_contains = {"/splashtop"}},
      {.label = "Parsec", .name_is = {"parsec"}, .path_contains = {"/parsec.app/"}},
      {.label = "Jump Desktop",
       .name_contains = {"jump desktop"},
       .path_contains = {"/jump desktop.app/"}},
      // Before "remote desktop": every Chrome Remote Desktop name also contains that text.
      {.label = "Chrome Remote Desktop",
       .name_contains = {"chrome remote desktop"},
       .path_contains = {"/chrome-remote-desktop"}},
      {.label = "Microsoft Remote Desktop",
       .name_contains = {"remote desktop"},
       .path_contains = {"/microsoft remote desktop.app/"}},
      {.label = "Citrix", .name_contains = {"citrix"}, .path_contains = {"/citrix"}},
      {.label = "Apple Remote (built-in)", .name_is = {"screensharingd", "ardagent"}},
  };
  return table;
}

template <typename Pred>
bool any_of_texts(const std::vector<std::string_view>& texts, Pred pred) {
  return std::any_of(texts.begin(), texts.end(), pred);
}

bool row_holds(const SignatureRow& row, std::string_view n, std::string_view e) {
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

std::vector<ToolHit> detect(const SignatureTable& table, const std::vector<ProcessEntry>& procs) {
  std::vector<ToolHit> hits;
  for (const ProcessEntry& p : procs) {
    const std::string n = _norm(p.name);
    const std::string e = _norm(p.exe);
    const auto row = std::find_if(table.begin(), table.end(),
                                  [&](const SignatureRow& r) { return row_holds(r, n, e); });
    if (row != table.end()) hits.push_back({std::string(row->label), p.pid, p.exe});
  }
  return hits;
}

}  // namespace

std::vector<ToolHit> _detect_vm_host_tools(const std::vector<ProcessEntry>& proc_list) {
  return detect(vm_host_table(), proc_list);
}

std::vector<ToolHit> _detect_remote_tools(const std::vector<ProcessEntry>& proc_list) {
  return detect(remote_table(), proc_list);
}

}  // namespace velmora
