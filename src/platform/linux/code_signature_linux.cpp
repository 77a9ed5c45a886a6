// Linux executables carry no code signature that names their vendor.
#include "platform/code_signature.h"

namespace velmora {

std::optional<CodeSignature> read_code_signature(std::int64_t /*pid*/) { return std::nullopt; }

}  // namespace velmora
