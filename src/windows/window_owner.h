#pragma once
// Who owns a capture-excluded window: the facts that tell an overlay assistant from a clipboard
// manager or a password manager that also hides its panel. They travel as the extension event
// "WINDOW_OWNER" after each "NEW"; the service decides what they mean.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "environment/code_identity.h"
#include "platform/code_signature.h"
#include "platform/window_list.h"
#include "reporting/events.h"
#include "windows/inventory.h"

namespace velmora {

// Of one process's capture-excluded windows in a window list, whether one is on screen, one lies
// above the normal window level (layer above 0: floating panels, overlays), one is less than fully
// opaque. A window with a value of an unexpected kind is skipped.
struct ExcludedWindowFacts {
  bool on_screen = false;
  bool above_normal = false;
  bool translucent = false;
  bool operator==(const ExcludedWindowFacts&) const = default;
};
ExcludedWindowFacts excluded_window_facts(const std::vector<Json>& windows, std::int64_t pid);

// The same for every owner of a capture-excluded window, in one pass over the list: a pass with
// many new owners looks each one up instead of reading the whole list again for each.
using ExcludedFactsByOwner = std::map<std::int64_t, ExcludedWindowFacts>;
ExcludedFactsByOwner excluded_window_facts_by_owner(const std::vector<Json>& windows);

// "team" (a Team ID), "signed" (a certificate without a Team ID, as Apple's own code has),
// "adhoc", "unsigned" (every member empty), or "unknown" (nullopt: not read).
std::string_view signature_kind(const std::optional<CodeSignature>& sig);
std::string_view activation_policy_name(ActivationPolicy policy);

// Whether reading the signature of the executable at a path could make macOS ask the user for
// access to a folder.
using FolderGuard = std::function<bool(std::string_view exe)>;

// Builds the "WINDOW_OWNER" events of one monitor session. Signatures are read through an
// IdentityCache, once per (pid, executable); an executable whose path is unknown or guarded is not
// read at all ("unknown").
class WindowOwners {
 public:
  WindowOwners(const WindowPlatform& platform, FolderGuard guarded);

  // The event for the process of `record`, which is new in this pass; `by_owner` holds the facts
  // of the window list the pass's inventory came from. Never throws for what the platform says.
  Json event(double ts, const WindowRecord& record, const ExcludedFactsByOwner& by_owner);

  // Drops cached signatures of processes that no longer have a record.
  void forget_except(const std::vector<WindowRecord>& current);

  // The guard of the agent: no signature is read where macOS guards the user's folders.
  static FolderGuard default_guard();

 private:
  std::function<OwnerApp(std::int64_t)> lookup_owner_app_;
  FolderGuard guarded_;
  IdentityCache identities_;
  std::map<std::int64_t, ProcessEntry> read_;  // the cache key each pid was read under
};

}  // namespace velmora
