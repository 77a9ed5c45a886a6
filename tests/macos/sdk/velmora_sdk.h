// Availability as Apple's reference pages give it, as clang attributes: what the SDK's
// API_AVAILABLE / API_DEPRECATED markup says, so that the compiler warns at a use the same way.
#pragma once

// "macOS N.N+": introduced in that version.
#define VELMORA_SDK_AVAILABLE(v) __attribute__((availability(macos, introduced = v)))
// "macOS A–B": introduced in A, deprecated in B.
#define VELMORA_SDK_DEPRECATED(a, b, msg) \
  __attribute__((availability(macos, introduced = a, deprecated = b, message = msg)))
// Toll-free bridged Core Foundation type (ARC checks casts between it and the class).
#define VELMORA_SDK_BRIDGED(cls) __attribute__((objc_bridge(cls)))
#define VELMORA_SDK_BRIDGED_MUTABLE(cls) __attribute__((objc_bridge_mutable(cls)))

#ifdef __cplusplus
#define VELMORA_SDK_EXTERN_C_BEGIN extern "C" {
#define VELMORA_SDK_EXTERN_C_END }
#else
#define VELMORA_SDK_EXTERN_C_BEGIN
#define VELMORA_SDK_EXTERN_C_END
#endif
