// AppKit, the declarations our code uses. Reference:
// https://developer.apple.com/documentation/appkit
#pragma once
#include <CoreGraphics/CoreGraphics.h>
#import <Foundation/Foundation.h>
#include <sys/types.h>  // pid_t

// https://developer.apple.com/documentation/foundation/nsrect
typedef CGRect NSRect;
// https://developer.apple.com/documentation/foundation/nsmakerect(_:_:_:_:)
static inline NSRect NSMakeRect(CGFloat x, CGFloat y, CGFloat w, CGFloat h) {
  NSRect r = {{x, y}, {w, h}};
  return r;
}

// https://developer.apple.com/documentation/appkit/nsapplication/activationpolicy-swift.enum
typedef NSInteger NSApplicationActivationPolicy;
enum : NSApplicationActivationPolicy {
  NSApplicationActivationPolicyRegular = 0,
  NSApplicationActivationPolicyAccessory = 1,
  NSApplicationActivationPolicyProhibited = 2,
};

// https://developer.apple.com/documentation/appkit/nsrunningapplication ("thread safe")
@interface NSRunningApplication : NSObject
// https://developer.apple.com/documentation/appkit/nsrunningapplication/init(processidentifier:)
// (nil for a process that is no application)
+ (instancetype)runningApplicationWithProcessIdentifier:(pid_t)pid;
// https://developer.apple.com/documentation/appkit/nsrunningapplication/localizedname
@property(readonly, copy) NSString* localizedName;
// https://developer.apple.com/documentation/appkit/nsrunningapplication/bundleidentifier
@property(readonly, copy) NSString* bundleIdentifier;
// https://developer.apple.com/documentation/appkit/nsrunningapplication/bundleurl
@property(readonly, copy) NSURL* bundleURL;
// https://developer.apple.com/documentation/appkit/nsrunningapplication/executableurl
@property(readonly, copy) NSURL* executableURL;
// https://developer.apple.com/documentation/appkit/nsrunningapplication/activationpolicy
@property(readonly) NSApplicationActivationPolicy activationPolicy;
@end

// https://developer.apple.com/documentation/appkit/nsapplication
@interface NSApplication : NSObject
// https://developer.apple.com/documentation/appkit/nsapplication/shared
+ (NSApplication*)sharedApplication;
// https://developer.apple.com/documentation/appkit/nsapplication/setactivationpolicy(_:)
- (BOOL)setActivationPolicy:(NSApplicationActivationPolicy)activationPolicy;
// https://developer.apple.com/documentation/appkit/nsapplication/finishlaunching()
- (void)finishLaunching;
// https://developer.apple.com/documentation/appkit/nsapplication/run()
- (void)run;
@end

// https://developer.apple.com/documentation/appkit/nswindow/stylemask-swift.struct
typedef NSUInteger NSWindowStyleMask;
enum : NSWindowStyleMask {
  NSWindowStyleMaskTitled = 1 << 0,
  NSWindowStyleMaskClosable = 1 << 1,
};
// https://developer.apple.com/documentation/appkit/nswindow/backingstoretype
typedef NSUInteger NSBackingStoreType;
enum : NSBackingStoreType { NSBackingStoreBuffered = 2 };
// https://developer.apple.com/documentation/appkit/nswindow/sharingtype-swift.enum
// NSWindowSharingNone: "A legacy constant that macOS no longer uses" (not marked deprecated:
// macOS 10.5 and later).
typedef NSUInteger NSWindowSharingType;
enum : NSWindowSharingType {
  NSWindowSharingNone = 0,
  NSWindowSharingReadOnly = 1,
};

// https://developer.apple.com/documentation/appkit/nsscreen
@interface NSScreen : NSObject
// https://developer.apple.com/documentation/appkit/nsscreen/screens
@property(class, readonly, copy) NSArray<NSScreen*>* screens;
// https://developer.apple.com/documentation/appkit/nsscreen/frame
@property(readonly) NSRect frame;
@end

// https://developer.apple.com/documentation/appkit/nswindow
@interface NSWindow : NSObject
// https://developer.apple.com/documentation/appkit/nswindow/init(contentrect:stylemask:backing:defer:)
- (instancetype)initWithContentRect:(NSRect)contentRect
                          styleMask:(NSWindowStyleMask)style
                            backing:(NSBackingStoreType)backingStoreType
                              defer:(BOOL)flag;
// https://developer.apple.com/documentation/appkit/nswindow/isreleasedwhenclosed
@property(getter=isReleasedWhenClosed) BOOL releasedWhenClosed;
// https://developer.apple.com/documentation/appkit/nswindow/title
@property(copy) NSString* title;
// https://developer.apple.com/documentation/appkit/nswindow/sharingtype-swift.property
@property NSWindowSharingType sharingType;
// https://developer.apple.com/documentation/appkit/nswindow/frame
@property(readonly) NSRect frame;
// https://developer.apple.com/documentation/appkit/nswindow/windownumber
@property(readonly) NSInteger windowNumber;
// https://developer.apple.com/documentation/appkit/nswindow/orderfrontregardless()
- (void)orderFrontRegardless;
@end
