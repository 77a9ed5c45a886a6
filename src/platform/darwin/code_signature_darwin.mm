// Code-signing identity of a running process through the Security framework. The kernel names
// the guest by the process's audit token, then the signature on disk is read with the
// certificate chain (kSecCSSigningInformation), which is where the Team ID comes from. Nothing is
// validated: SecStaticCodeCheckValidity would hash the whole bundle on every call.
// Plain C++ in an .mm file: the Security and Core Foundation headers come from the SDK's
// frameworks. ARC leaves these Core Foundation references alone, so CfOwned releases them.
#include <CoreFoundation/CoreFoundation.h>
#include <Security/Security.h>
#include <mach/mach.h>

#include <limits>
#include <optional>

#include "platform/code_signature.h"
#include "platform/darwin/audit_token.h"
#include "platform/darwin/cf_owned.h"
#include "platform/darwin/cf_string.h"

namespace velmora {
namespace {

static_assert(kSecCodeSignatureAdhoc == kCodeSignatureAdhocFlag,
              "the ad hoc flag above the seam differs from the SDK's");

// A string member of a dictionary (Get rule: not owned); "" when absent or not a string.
std::string string_member(CFDictionaryRef dict, CFStringRef key) {
  const auto value = static_cast<CFTypeRef>(CFDictionaryGetValue(dict, key));
  if (value == nullptr || CFGetTypeID(value) != CFStringGetTypeID()) return std::string();
  return cf_string_to_utf8(static_cast<CFStringRef>(value));
}

std::optional<std::uint32_t> flags_member(CFDictionaryRef dict) {
  const auto value = static_cast<CFTypeRef>(CFDictionaryGetValue(dict, kSecCodeInfoFlags));
  if (value == nullptr || CFGetTypeID(value) != CFNumberGetTypeID()) return std::nullopt;
  SInt64 flags = 0;
  if (!CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt64Type, &flags)) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(flags);
}

bool has_certificates(CFDictionaryRef dict) {
  const auto certs = static_cast<CFTypeRef>(CFDictionaryGetValue(dict, kSecCodeInfoCertificates));
  return certs != nullptr && CFGetTypeID(certs) == CFArrayGetTypeID() &&
         CFArrayGetCount(static_cast<CFArrayRef>(certs)) > 0;
}

// The guest attributes that name the process: its audit token where the kernel gives one, else
// its pid (which a process started under a reused pid would also answer to).
CfOwned<CFDictionaryRef> guest_attributes(pid_t pid) {
  CfOwned<CFTypeRef> value;
  CFStringRef key = kSecGuestAttributeAudit;
  if (const auto token = audit_token_of(pid)) {
    value.reset(CFDataCreate(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(&*token),
                             static_cast<CFIndex>(sizeof *token)));
  } else {
    key = kSecGuestAttributePid;
    value.reset(CFNumberCreate(kCFAllocatorDefault, kCFNumberIntType, &pid));
  }
  if (!value) return CfOwned<CFDictionaryRef>();
  const void* keys[] = {key};
  const void* values[] = {value.get()};
  return CfOwned<CFDictionaryRef>(CFDictionaryCreate(kCFAllocatorDefault, keys, values, 1,
                                                     &kCFTypeDictionaryKeyCallBacks,
                                                     &kCFTypeDictionaryValueCallBacks));
}

}  // namespace

std::optional<CodeSignature> read_code_signature(std::int64_t pid) {
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return std::nullopt;
  const CfOwned<CFDictionaryRef> attributes = guest_attributes(static_cast<pid_t>(pid));
  if (!attributes) return std::nullopt;

  // Host NULL: the kernel, the root of trust, names the guest. Fails (OSStatus != 0) when the
  // process has gone.
  CfOwned<SecCodeRef> code;
  if (SecCodeCopyGuestWithAttributes(nullptr, attributes.get(), kSecCSDefaultFlags, code.out()) !=
          errSecSuccess ||
      !code) {
    return std::nullopt;
  }
  // A running code object stands for its static code: the signature on disk is read.
  CfOwned<CFDictionaryRef> info;
  if (SecCodeCopySigningInformation(code.get(), kSecCSSigningInformation, info.out()) !=
          errSecSuccess ||
      !info) {
    return std::nullopt;
  }
  return signature_from_signing_info({string_member(info.get(), kSecCodeInfoIdentifier),
                                      string_member(info.get(), kSecCodeInfoTeamIdentifier),
                                      flags_member(info.get()), has_certificates(info.get())});
}

}  // namespace velmora
