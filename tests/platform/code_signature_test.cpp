// What a process's signing information says about its signature: unsigned, ad hoc or made with a
// signing identity. The ad hoc state comes from the signature's flags.
#include "platform/code_signature.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora {
namespace {

struct SigningCase {
  const char* what;
  SigningInfo info;
  CodeSignature expected;
};

TEST(SigningInfo, FlagsDecideAdHocAndNoIdentifierMeansUnsigned) {
  constexpr std::uint32_t kRuntime = 0x10000;       // hardened runtime
  constexpr std::uint32_t kLinkerSigned = 0x20000;  // signed by the linker (always ad hoc too)
  const std::vector<SigningCase> cases = {
      {"Developer ID with the hardened runtime",
       {"com.teamviewer.TeamViewer", "H7UGFBUGV6", kRuntime, true},
       {"H7UGFBUGV6", "com.teamviewer.TeamViewer", false}},
      {"ad hoc by its flags",
       {"a.out-55554944", "", kCodeSignatureAdhocFlag, false},
       {"", "a.out-55554944", true}},
      {"linker signed: the ad hoc flag among others",
       {"tool", "", kLinkerSigned | kCodeSignatureAdhocFlag, false},
       {"", "tool", true}},
      {"the ad hoc flag wins over a certificate chain that came with it",
       {"com.example.fake", "H7UGFBUGV6", kCodeSignatureAdhocFlag, true},
       {"H7UGFBUGV6", "com.example.fake", true}},
      {"flags without the ad hoc flag and no certificates: not ad hoc",
       {"com.apple.Safari", "", 0u, false},
       {"", "com.apple.Safari", false}},
      {"no flags: a missing chain stands in", {"x", "", std::nullopt, false}, {"", "x", true}},
      {"no flags, with a chain", {"x", "TEAM", std::nullopt, true}, {"TEAM", "x", false}},
      {"unsigned: no identifier, whatever else came",
       {"", "TEAM", kCodeSignatureAdhocFlag, true},
       {}},
  };
  for (const SigningCase& c : cases) {
    EXPECT_EQ(signature_from_signing_info(c.info), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace velmora
