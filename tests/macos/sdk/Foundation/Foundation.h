// Foundation, the declarations our code uses. Reference:
// https://developer.apple.com/documentation/foundation
#pragma once
#include <CoreFoundation/CoreFoundation.h>
#import <objc/NSObject.h>  // the root class and protocol (the macOS Objective-C runtime headers)

// https://developer.apple.com/documentation/objectivec/nsinteger
typedef long NSInteger;
// https://developer.apple.com/documentation/objectivec/nsuinteger
typedef unsigned long NSUInteger;

// https://developer.apple.com/documentation/foundation/nsstring
@interface NSString : NSObject
// https://developer.apple.com/documentation/foundation/nsstring/init(bytes:length:encoding:)
- (instancetype)initWithBytes:(const void*)bytes
                       length:(NSUInteger)len
                     encoding:(NSUInteger)encoding;
// https://developer.apple.com/documentation/foundation/nsstring/utf8string
@property(readonly) const char* UTF8String;
@end
// https://developer.apple.com/documentation/foundation/nsutf8stringencoding
enum { NSUTF8StringEncoding = 4 };

// https://developer.apple.com/documentation/foundation/nsarray
@interface NSArray<ObjectType> : NSObject
// https://developer.apple.com/documentation/foundation/nsarray/firstobject
@property(readonly) ObjectType firstObject;
@end

// https://developer.apple.com/documentation/foundation/nsurl
@interface NSURL : NSObject
// https://developer.apple.com/documentation/foundation/nsurl/path
@property(readonly, copy) NSString* path;
@end

// https://developer.apple.com/documentation/foundation/nsexception
@interface NSException : NSObject
@end

// https://developer.apple.com/documentation/foundation/processinfo/activityoptions
typedef uint64_t NSActivityOptions;
enum : NSActivityOptions {
  // https://developer.apple.com/documentation/foundation/processinfo/activityoptions/userinitiatedallowingidlesystemsleep
  NSActivityUserInitiatedAllowingIdleSystemSleep = 0x00EFFFFFULL,
};

// https://developer.apple.com/documentation/foundation/processinfo
@interface NSProcessInfo : NSObject
// https://developer.apple.com/documentation/foundation/processinfo/processinfo
@property(class, readonly, strong) NSProcessInfo* processInfo;
// https://developer.apple.com/documentation/foundation/processinfo/processname
@property(copy) NSString* processName;
// https://developer.apple.com/documentation/foundation/processinfo/beginactivity(options:reason:)
- (id<NSObject>)beginActivityWithOptions:(NSActivityOptions)options reason:(NSString*)reason;
// https://developer.apple.com/documentation/foundation/processinfo/endactivity(_:)
- (void)endActivity:(id<NSObject>)activity;
@end
