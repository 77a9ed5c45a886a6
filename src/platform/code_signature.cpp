#include "platform/code_signature.h"

namespace velmora {

CodeSignature signature_from_signing_info(const SigningInfo& info) {
  if (info.identifier.empty()) return CodeSignature{};
  CodeSignature sig;
  sig.signing_id = info.identifier;
  sig.team_id = info.team_id;
  sig.ad_hoc = info.flags ? (*info.flags & kCodeSignatureAdhocFlag) != 0 : !info.has_certificates;
  return sig;
}

}  // namespace velmora
