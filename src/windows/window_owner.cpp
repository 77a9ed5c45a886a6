#include "windows/window_owner.h"

#include <exception>
#include <set>
#include <utility>

#include "base/text.h"
#include "platform/user_home.h"
#include "reporting/extension_events.h"
#include "windows/window_info.h"

namespace velmora {
namespace {

// Windows at or below the normal level (0) are ordinary document windows; floating panels,
// status windows and overlays sit above it.
constexpr std::int64_t kNormalWindowLevel = 0;

// The owner of a capture-excluded window; nullopt for any other window.
std::optional<std::int64_t> excluded_owner(const Json& win) {
  if (!_is_nsnn_window(win)) return std::nullopt;
  return WindowInfo(win, OddValue::absent).owner_pid();
}

}  // namespace

ExcludedFactsByOwner excluded_window_facts_by_owner(const std::vector<Json>& windows) {
  ExcludedFactsByOwner by_owner;
  for (const Json& win : windows) {
    const std::optional<std::int64_t> pid = excluded_owner(win);
    if (!pid) continue;
    ExcludedWindowFacts& facts = by_owner[*pid];
    const WindowInfo info(win, OddValue::absent);
    facts.on_screen = facts.on_screen || info.on_screen();
    facts.above_normal = facts.above_normal || info.layer() > kNormalWindowLevel;
    facts.translucent = facts.translucent || info.alpha() < 1.0;
  }
  return by_owner;
}

ExcludedWindowFacts excluded_window_facts(const std::vector<Json>& windows, std::int64_t pid) {
  const ExcludedFactsByOwner by_owner = excluded_window_facts_by_owner(windows);
  const auto it = by_owner.find(pid);
  return it == by_owner.end() ? ExcludedWindowFacts{} : it->second;
}

std::string_view signature_kind(const std::optional<CodeSignature>& sig) {
  if (!sig) return "unknown";
  if (sig->ad_hoc) return "adhoc";
  if (!sig->team_id.empty()) return "team";
  if (!sig->signing_id.empty()) return "signed";
  return "unsigned";
}

std::string_view activation_policy_name(ActivationPolicy policy) {
  switch (policy) {
    case ActivationPolicy::regular:
      return "regular";
    case ActivationPolicy::accessory:
      return "accessory";
    case ActivationPolicy::prohibited:
      return "prohibited";
    case ActivationPolicy::unknown:
      break;
  }
  return "unknown";
}

WindowOwners::WindowOwners(const WindowPlatform& platform, FolderGuard guarded)
    : lookup_owner_app_(platform.lookup_owner_app),
      guarded_(std::move(guarded)),
      identities_(platform.read_signature) {}

Json WindowOwners::event(double ts, const WindowRecord& record,
                         const ExcludedFactsByOwner& by_owner) {
  OwnerApp app;
  if (lookup_owner_app_) {
    try {
      app = lookup_owner_app_(record.pid);
    } catch (...) {
      app = OwnerApp{};
    }
  }
  // The signature is read from the executable on disk: only where the path is known and reading
  // it cannot make macOS ask the candidate for access to a folder.
  const std::string exe = !app.executable_path.empty() ? app.executable_path : record.exe;
  std::optional<CodeSignature> sig;
  if (!trim_ws(exe).empty() && !(guarded_ && guarded_(exe))) {
    ProcessEntry key{record.pid, record.exe_short, exe};
    sig = identities_.entry(key).signature;
    read_.insert_or_assign(record.pid, std::move(key));
  }
  const auto found = by_owner.find(record.pid);
  const ExcludedWindowFacts facts = found == by_owner.end() ? ExcludedWindowFacts{} : found->second;

  Json members = Json::object();
  members["pid"] = record.pid;
  members["exe"] = record.exe;
  members["signature"] = std::string(signature_kind(sig));
  members["team_id"] = sig ? sig->team_id : std::string();
  members["signing_id"] = sig ? sig->signing_id : std::string();
  members["bundle_id"] = app.bundle_id;
  members["activation_policy"] = std::string(activation_policy_name(app.policy));
  members["on_screen"] = facts.on_screen;
  members["above_normal"] = facts.above_normal;
  members["translucent"] = facts.translucent;
  return make_extension_event(kWindowOwnerEvent, ts, std::move(members));
}

void WindowOwners::forget_except(const std::vector<WindowRecord>& current) {
  std::set<std::int64_t> pids;
  for (const WindowRecord& r : current) pids.insert(r.pid);
  std::erase_if(read_, [&pids](const auto& entry) { return !pids.contains(entry.first); });
  std::vector<ProcessEntry> kept;
  kept.reserve(read_.size());
  for (const auto& [pid, key] : read_) kept.push_back(key);
  identities_.forget_gone(kept);
}

FolderGuard WindowOwners::default_guard() {
  return [home = user_home_directory()](std::string_view exe) {
    return may_prompt_for_folder_access(exe, home);
  };
}

}  // namespace velmora
