#pragma once
// Recognising virtualisation host tools and remote-access tools in a process list.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "environment/code_identity.h"
#include "environment/processes.h"

namespace velmora {

// One signature match: the row's label, and the process's pid and exe exactly as listed.
struct ToolHit {
  std::string label;
  std::int64_t pid = 0;
  std::string exe;
  bool operator==(const ToolHit&) const = default;
};

// At most one hit per process, in process order; the first matching row of the table wins.
// Without `identity` only names and paths are tested; with it a row's identity tests run after
// its name and path tests, and `identity` is asked only about processes that reach such a row.
std::vector<ToolHit> _detect_vm_host_tools(const std::vector<ProcessEntry>& proc_list,
                                           const IdentityLookup& identity = nullptr);
std::vector<ToolHit> _detect_remote_tools(const std::vector<ProcessEntry>& proc_list,
                                          const IdentityLookup& identity = nullptr);

// A row holds when any one of its tests holds. Name and path texts are lower case and are compared
// with the process's name and exe after _norm; Team IDs are compared exactly (Apple prints them
// in capitals; on Windows they are the Authenticode signer's name, see CodeSignature); signing
// identifiers ignore ASCII letter case.
struct SignatureRow {
  std::string_view label;
  std::vector<std::string_view> name_is = {};
  std::vector<std::string_view> name_contains = {};
  std::vector<std::string_view> name_begins = {};
  std::vector<std::string_view> path_contains = {};
  std::vector<std::string_view> team_id_is = {};
  std::vector<std::string_view> signing_id_begins = {};
  std::vector<std::string_view> entitlement_is = {};  // held with the value true
};
using SignatureTable = std::vector<SignatureRow>;
// The two tables in row order; the first row that holds for a process wins. The macOS tables
// serve every system but Windows; _detect_vm_host_tools and _detect_remote_tools use the tables
// of the system the agent is built for.
const SignatureTable& vm_host_table();
const SignatureTable& remote_table();
const SignatureTable& windows_vm_host_table();
const SignatureTable& windows_remote_table();

// `table` applied to `proc_list` by the rules above.
std::vector<ToolHit> detect_tools(const SignatureTable& table,
                                  const std::vector<ProcessEntry>& proc_list,
                                  const IdentityLookup& identity = nullptr);

// The label of the hit that stands for "this desktop is driven from elsewhere": the agent itself
// runs in a remote session (Windows: a Remote Desktop client session, not the console).
inline constexpr std::string_view kRemoteSessionLabel = "Remote session (this desktop)";

}  // namespace velmora
