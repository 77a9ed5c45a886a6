// Systems without code-signing entitlements: nothing to read.
#include "platform/entitlements.h"

#if !defined(__APPLE__)
namespace velmora {

std::optional<std::vector<std::string>> read_true_entitlements(
    std::int64_t /*pid*/, const std::vector<std::string>& /*names*/) {
  return std::nullopt;
}

}  // namespace velmora
#endif
