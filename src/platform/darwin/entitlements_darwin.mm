// Entitlements of a running process through the Security framework's task objects. A task
// object made from the process's audit token answers from the kernel's copy of the signature's
// entitlements (Apple's Security sources, sectask/SecTask.c: the blob comes from csops on the
// audit token), so the executable is never opened and nothing can prompt the user, wherever the
// executable lies. Plain C++ in an .mm file, as code_signature_darwin.mm; CfOwned releases the
// Core Foundation references, which ARC leaves alone.
#include <CoreFoundation/CoreFoundation.h>
#include <Security/Security.h>

#include <limits>

#include "platform/darwin/audit_token.h"
#include "platform/darwin/cf_owned.h"
#include "platform/entitlements.h"

namespace velmora {

std::optional<std::vector<std::string>> read_true_entitlements(
    std::int64_t pid, const std::vector<std::string>& names) {
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return std::nullopt;
  const std::optional<audit_token_t> token = audit_token_of(static_cast<pid_t>(pid));
  if (!token) return std::nullopt;
  // Create rule; NULL on error.
  const CfOwned<SecTaskRef> task(SecTaskCreateWithAuditToken(kCFAllocatorDefault, *token));
  if (!task) return std::nullopt;
  std::vector<std::string> held;
  for (const std::string& name : names) {
    const CfOwned<CFStringRef> key(
        CFStringCreateWithCString(kCFAllocatorDefault, name.c_str(), kCFStringEncodingUTF8));
    if (!key) continue;
    // Copy rule. NULL: not held, or the value could not be read; either way not held as true.
    const CfOwned<CFTypeRef> value(SecTaskCopyValueForEntitlement(task.get(), key.get(), nullptr));
    if (value && CFGetTypeID(value.get()) == CFBooleanGetTypeID() &&
        CFBooleanGetValue(static_cast<CFBooleanRef>(value.get()))) {
      held.push_back(name);
    }
  }
  return held;
}

}  // namespace velmora
