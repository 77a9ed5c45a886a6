// Security framework, Code Signing Services and task objects: the declarations our code uses.
// Reference: https://developer.apple.com/documentation/security/code-signing-services
#pragma once
#include <CoreFoundation/CoreFoundation.h>
#include <mach/message.h>  // audit_token_t

VELMORA_SDK_EXTERN_C_BEGIN

// https://developer.apple.com/documentation/security/errsecsuccess
enum { errSecSuccess = 0 };

// https://developer.apple.com/documentation/security/seccode
typedef struct __SecCode* SecCodeRef;
// https://developer.apple.com/documentation/security/secstaticcode ("If you provide a code object"
// to SecCodeCopySigningInformation, "the static code signing information is obtained from the
// signature on disk": a code object goes where a static code object is asked for).
typedef const struct __SecCode* SecStaticCodeRef;

// https://developer.apple.com/documentation/security/seccsflags
typedef UInt32 SecCSFlags;
enum {
  // https://developer.apple.com/documentation/security/seccsflags/kseccsdefaultflags
  kSecCSDefaultFlags = 0,
  // https://developer.apple.com/documentation/security/kseccssigninginformation
  kSecCSSigningInformation = 1 << 1,
};

// https://developer.apple.com/documentation/security/seccodesignatureflags
typedef UInt32 SecCodeSignatureFlags;
enum {
  // https://developer.apple.com/documentation/security/seccodesignatureflags/adhoc ("sealed
  // without a signing identity"); the value is codesign's "flags=0x2(adhoc)".
  kSecCodeSignatureAdhoc = 0x0002,
};

// Guest attribute dictionary keys:
// https://developer.apple.com/documentation/security/guest-attribute-dictionary-keys
// https://developer.apple.com/documentation/security/ksecguestattributepid
extern const CFStringRef kSecGuestAttributePid;
// https://developer.apple.com/documentation/security/ksecguestattributeaudit (an audit_token_t
// in a CFData)
extern const CFStringRef kSecGuestAttributeAudit;

// https://developer.apple.com/documentation/security/seccodecopyguestwithattributes(_:_:_:_:)
// host NULL: "the code signing root of trust (currently, the system kernel)"; Copy rule.
OSStatus SecCodeCopyGuestWithAttributes(SecCodeRef host, CFDictionaryRef attributes,
                                        SecCSFlags flags, SecCodeRef* guest);
// https://developer.apple.com/documentation/security/seccodecopysigninginformation(_:_:_:)
// Copy rule.
OSStatus SecCodeCopySigningInformation(SecStaticCodeRef code, SecCSFlags flags,
                                       CFDictionaryRef* information);

// Signing information dictionary keys:
// https://developer.apple.com/documentation/security/signing-information-dictionary-keys
// https://developer.apple.com/documentation/security/kseccodeinfoidentifier ("Absent for
// unsigned code")
extern const CFStringRef kSecCodeInfoIdentifier;
// https://developer.apple.com/documentation/security/kseccodeinfoteamidentifier
extern const CFStringRef kSecCodeInfoTeamIdentifier;
// https://developer.apple.com/documentation/security/kseccodeinfocertificates
extern const CFStringRef kSecCodeInfoCertificates;
// https://developer.apple.com/documentation/security/kseccodeinfoflags (a CFNumber of
// SecCodeSignatureFlags)
extern const CFStringRef kSecCodeInfoFlags;

// Task objects: https://developer.apple.com/documentation/security/sectask
typedef struct __SecTask* SecTaskRef;
// https://developer.apple.com/documentation/security/sectaskcreatewithaudittoken(_:_:)
// "A new task, or NULL on error"; Create rule.
SecTaskRef SecTaskCreateWithAuditToken(CFAllocatorRef allocator, audit_token_t token);
// https://developer.apple.com/documentation/security/sectaskcopyvalueforentitlement(_:_:_:)
// "NULL if the entitlement value could not be retrieved"; Copy rule; error may be NULL.
CFTypeRef SecTaskCopyValueForEntitlement(SecTaskRef task, CFStringRef entitlement,
                                         CFErrorRef* error);

VELMORA_SDK_EXTERN_C_END
