// Core Graphics, the declarations our code uses. Reference:
// https://developer.apple.com/documentation/coregraphics
#pragma once
#include <CoreFoundation/CoreFoundation.h>
#include <mach/boolean.h>  // boolean_t (the macOS C headers)
#include <stddef.h>
#include <stdint.h>

VELMORA_SDK_EXTERN_C_BEGIN

// https://developer.apple.com/documentation/coregraphics/cgfloat
typedef double CGFloat;
// https://developer.apple.com/documentation/corefoundation/cgpoint
typedef struct {
  CGFloat x;
  CGFloat y;
} CGPoint;
// https://developer.apple.com/documentation/corefoundation/cgsize
typedef struct {
  CGFloat width;
  CGFloat height;
} CGSize;
// https://developer.apple.com/documentation/corefoundation/cgrect
typedef struct {
  CGPoint origin;
  CGSize size;
} CGRect;

// https://developer.apple.com/documentation/coregraphics/cgerror
typedef int32_t CGError;
// https://developer.apple.com/documentation/coregraphics/cgerror/success
enum { kCGErrorSuccess = 0 };

// ---- Window list: https://developer.apple.com/documentation/coregraphics/quartz-window-services
// https://developer.apple.com/documentation/coregraphics/cgwindowid
typedef uint32_t CGWindowID;
// https://developer.apple.com/documentation/coregraphics/kcgnullwindowid
enum { kCGNullWindowID = 0 };
// https://developer.apple.com/documentation/coregraphics/cgwindowlistoption
typedef uint32_t CGWindowListOption;
// https://developer.apple.com/documentation/coregraphics/cgwindowlistcopywindowinfo(_:_:) (Copy
// rule; NULL outside a GUI session)
CFArrayRef CGWindowListCopyWindowInfo(CGWindowListOption option, CGWindowID relative_to_window);
// https://developer.apple.com/documentation/coregraphics/cgpreflightscreencaptureaccess()
bool CGPreflightScreenCaptureAccess(void) VELMORA_SDK_AVAILABLE(10.15);
// https://developer.apple.com/documentation/coregraphics/cgrequestscreencaptureaccess()
bool CGRequestScreenCaptureAccess(void) VELMORA_SDK_AVAILABLE(10.15);

// ---- Displays: https://developer.apple.com/documentation/coregraphics/quartz-display-services
// https://developer.apple.com/documentation/coregraphics/cgdirectdisplayid
typedef uint32_t CGDirectDisplayID;
// https://developer.apple.com/documentation/coregraphics/cggetonlinedisplaylist(_:_:_:)
CGError CGGetOnlineDisplayList(uint32_t max_displays, CGDirectDisplayID* online_displays,
                               uint32_t* display_count);
// https://developer.apple.com/documentation/coregraphics/cgdisplayisactive(_:)
boolean_t CGDisplayIsActive(CGDirectDisplayID display);
// https://developer.apple.com/documentation/coregraphics/cgdisplayisbuiltin(_:)
boolean_t CGDisplayIsBuiltin(CGDirectDisplayID display);
// https://developer.apple.com/documentation/coregraphics/cgdisplayismain(_:)
boolean_t CGDisplayIsMain(CGDirectDisplayID display);
// https://developer.apple.com/documentation/coregraphics/cgdisplayisinmirrorset(_:)
boolean_t CGDisplayIsInMirrorSet(CGDirectDisplayID display);
// https://developer.apple.com/documentation/coregraphics/cgdisplaymirrorsdisplay(_:)
CGDirectDisplayID CGDisplayMirrorsDisplay(CGDirectDisplayID display);
// https://developer.apple.com/documentation/coregraphics/cgdisplaypixelswide(_:)
size_t CGDisplayPixelsWide(CGDirectDisplayID display);
// https://developer.apple.com/documentation/coregraphics/cgdisplaypixelshigh(_:)
size_t CGDisplayPixelsHigh(CGDirectDisplayID display);
// https://developer.apple.com/documentation/coregraphics/cgdisplayvendornumber(_:)
uint32_t CGDisplayVendorNumber(CGDirectDisplayID display);
// https://developer.apple.com/documentation/coregraphics/cgdisplaymodelnumber(_:)
uint32_t CGDisplayModelNumber(CGDirectDisplayID display);

VELMORA_SDK_EXTERN_C_END
