// Core Foundation, the declarations our code uses. Reference:
// https://developer.apple.com/documentation/corefoundation
#pragma once
#include <MacTypes.h>  // UInt8, UInt32, SInt32, Boolean, OSStatus (the macOS C headers)
#include <stdbool.h>

#include "../velmora_sdk.h"

VELMORA_SDK_EXTERN_C_BEGIN

// https://developer.apple.com/documentation/corefoundation/cfindex
typedef signed long CFIndex;
// https://developer.apple.com/documentation/corefoundation/cftypeid
typedef unsigned long CFTypeID;
// https://developer.apple.com/documentation/corefoundation/cfoptionflags
typedef unsigned long CFOptionFlags;
// https://developer.apple.com/documentation/corefoundation/cftyperef
typedef const void* CFTypeRef;
// https://developer.apple.com/documentation/corefoundation/cfallocator
typedef const struct __CFAllocator* CFAllocatorRef;
// https://developer.apple.com/documentation/corefoundation/cfstring ("toll-free bridged with
// NSString")
typedef const struct VELMORA_SDK_BRIDGED(NSString) __CFString* CFStringRef;
// https://developer.apple.com/documentation/corefoundation/cfarray (bridged with NSArray)
typedef const struct VELMORA_SDK_BRIDGED(NSArray) __CFArray* CFArrayRef;
// https://developer.apple.com/documentation/corefoundation/cfdictionary (bridged with NSDictionary)
typedef const struct VELMORA_SDK_BRIDGED(NSDictionary) __CFDictionary* CFDictionaryRef;
// https://developer.apple.com/documentation/corefoundation/cfnumber (bridged with NSNumber)
typedef const struct VELMORA_SDK_BRIDGED(NSNumber) __CFNumber* CFNumberRef;
// https://developer.apple.com/documentation/corefoundation/cfboolean (bridged with NSNumber)
typedef const struct VELMORA_SDK_BRIDGED(NSNumber) __CFBoolean* CFBooleanRef;
// https://developer.apple.com/documentation/corefoundation/cferror (bridged with NSError)
typedef struct VELMORA_SDK_BRIDGED(NSError) __CFError* CFErrorRef;
// https://developer.apple.com/documentation/corefoundation/cfdata (bridged with NSData)
typedef const struct VELMORA_SDK_BRIDGED(NSData) __CFData* CFDataRef;
// https://developer.apple.com/documentation/corefoundation/cfurl (bridged with NSURL)
typedef const struct VELMORA_SDK_BRIDGED(NSURL) __CFURL* CFURLRef;
// https://developer.apple.com/documentation/corefoundation/cfrange
typedef struct {
  CFIndex location;
  CFIndex length;
} CFRange;
// https://developer.apple.com/documentation/corefoundation/cfrangemake(_:_:)
static inline CFRange CFRangeMake(CFIndex loc, CFIndex len) {
  CFRange range = {loc, len};
  return range;
}

// https://developer.apple.com/documentation/corefoundation/kcfallocatordefault
extern const CFAllocatorRef kCFAllocatorDefault;

// https://developer.apple.com/documentation/corefoundation/cfgettypeid(_:)
CFTypeID CFGetTypeID(CFTypeRef cf);
// https://developer.apple.com/documentation/corefoundation/cfretain(_:) (crashes on NULL)
CFTypeRef CFRetain(CFTypeRef cf);
// https://developer.apple.com/documentation/corefoundation/cfrelease(_:) (crashes on NULL)
void CFRelease(CFTypeRef cf);
// https://developer.apple.com/documentation/corefoundation/cfcopytypeiddescription(_:) (Copy rule)
CFStringRef CFCopyTypeIDDescription(CFTypeID type_id);

// https://developer.apple.com/documentation/corefoundation/cfnullgettypeid()
CFTypeID CFNullGetTypeID(void);

// https://developer.apple.com/documentation/corefoundation/cfbooleangettypeid()
CFTypeID CFBooleanGetTypeID(void);
// https://developer.apple.com/documentation/corefoundation/cfbooleangetvalue(_:)
Boolean CFBooleanGetValue(CFBooleanRef boolean);

// https://developer.apple.com/documentation/corefoundation/cfnumbertype
typedef CFIndex CFNumberType;
enum {
  kCFNumberSInt64Type = 4,
  kCFNumberIntType = 9,
  kCFNumberDoubleType = 13,
};
// https://developer.apple.com/documentation/corefoundation/cfnumbergettypeid()
CFTypeID CFNumberGetTypeID(void);
// https://developer.apple.com/documentation/corefoundation/cfnumbercreate(_:_:_:) (Create rule)
CFNumberRef CFNumberCreate(CFAllocatorRef allocator, CFNumberType the_type, const void* value_ptr);
// https://developer.apple.com/documentation/corefoundation/cfnumberisfloattype(_:)
Boolean CFNumberIsFloatType(CFNumberRef number);
// https://developer.apple.com/documentation/corefoundation/cfnumbergetvalue(_:_:_:)
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType the_type, void* value_ptr);

// https://developer.apple.com/documentation/corefoundation/cfstringencoding
typedef UInt32 CFStringEncoding;
// https://developer.apple.com/documentation/corefoundation/cfstringbuiltinencodings/utf8
enum { kCFStringEncodingUTF8 = 0x08000100 };
// https://developer.apple.com/documentation/corefoundation/cfstringcreatewithcstring(_:_:_:)
// Create rule; NULL when the bytes are not in the encoding.
CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* c_str,
                                      CFStringEncoding encoding);
// https://developer.apple.com/documentation/corefoundation/cfstringgettypeid()
CFTypeID CFStringGetTypeID(void);
// https://developer.apple.com/documentation/corefoundation/cfstringgetlength(_:)
CFIndex CFStringGetLength(CFStringRef the_string);
// https://developer.apple.com/documentation/corefoundation/cfstringgetmaximumsizeforencoding(_:_:)
CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding);
// https://developer.apple.com/documentation/corefoundation/cfstringgetbytes(_:_:_:_:_:_:_:_:)
CFIndex CFStringGetBytes(CFStringRef the_string, CFRange range, CFStringEncoding encoding,
                         UInt8 loss_byte, Boolean is_external_representation, UInt8* buffer,
                         CFIndex max_buf_len, CFIndex* used_buf_len);

// https://developer.apple.com/documentation/corefoundation/cfarraygettypeid()
CFTypeID CFArrayGetTypeID(void);
// https://developer.apple.com/documentation/corefoundation/cfarraygetcount(_:)
CFIndex CFArrayGetCount(CFArrayRef the_array);
// https://developer.apple.com/documentation/corefoundation/cfarraygetvalueatindex(_:_:) (Get rule)
const void* CFArrayGetValueAtIndex(CFArrayRef the_array, CFIndex idx);

// https://developer.apple.com/documentation/corefoundation/cfdictionarykeycallbacks
typedef struct {
  CFIndex version;
  const void* (*retain)(CFAllocatorRef allocator, const void* value);
  void (*release)(CFAllocatorRef allocator, const void* value);
  CFStringRef (*copyDescription)(const void* value);
  Boolean (*equal)(const void* value1, const void* value2);
  CFIndex (*hash)(const void* value);
} CFDictionaryKeyCallBacks;
// https://developer.apple.com/documentation/corefoundation/cfdictionaryvaluecallbacks
typedef struct {
  CFIndex version;
  const void* (*retain)(CFAllocatorRef allocator, const void* value);
  void (*release)(CFAllocatorRef allocator, const void* value);
  CFStringRef (*copyDescription)(const void* value);
  Boolean (*equal)(const void* value1, const void* value2);
} CFDictionaryValueCallBacks;
// https://developer.apple.com/documentation/corefoundation/kcftypedictionarykeycallbacks
extern const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks;
// https://developer.apple.com/documentation/corefoundation/kcftypedictionaryvaluecallbacks
extern const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks;
// https://developer.apple.com/documentation/corefoundation/cfdictionarygettypeid()
CFTypeID CFDictionaryGetTypeID(void);
// https://developer.apple.com/documentation/corefoundation/cfdictionarycreate(_:_:_:_:_:_:) (Create
// rule)
CFDictionaryRef CFDictionaryCreate(CFAllocatorRef allocator, const void** keys, const void** values,
                                   CFIndex num_values,
                                   const CFDictionaryKeyCallBacks* key_call_backs,
                                   const CFDictionaryValueCallBacks* value_call_backs);
// https://developer.apple.com/documentation/corefoundation/cfdictionarygetcount(_:)
CFIndex CFDictionaryGetCount(CFDictionaryRef the_dict);
// https://developer.apple.com/documentation/corefoundation/cfdictionarygetvalue(_:_:) (Get rule)
const void* CFDictionaryGetValue(CFDictionaryRef the_dict, const void* key);
// https://developer.apple.com/documentation/corefoundation/cfdictionarygetkeysandvalues(_:_:_:)
void CFDictionaryGetKeysAndValues(CFDictionaryRef the_dict, const void** keys, const void** values);

// https://developer.apple.com/documentation/corefoundation/cfdatacreate(_:_:_:) (Create rule)
CFDataRef CFDataCreate(CFAllocatorRef allocator, const UInt8* bytes, CFIndex length);

// https://developer.apple.com/documentation/corefoundation/cftimeinterval
typedef double CFTimeInterval;
// https://developer.apple.com/documentation/corefoundation/cfrunloopmode
typedef CFStringRef CFRunLoopMode;
// https://developer.apple.com/documentation/corefoundation/cfrunloopmode/defaultmode
extern const CFRunLoopMode kCFRunLoopDefaultMode;
// https://developer.apple.com/documentation/corefoundation/cfrunlooprunresult
typedef SInt32 CFRunLoopRunResult;
enum {
  kCFRunLoopRunFinished = 1,
  kCFRunLoopRunStopped = 2,
  kCFRunLoopRunTimedOut = 3,
  kCFRunLoopRunHandledSource = 4,
};
// https://developer.apple.com/documentation/corefoundation/cfrunloopruninmode(_:_:_:) (runs the
// current thread's run loop)
CFRunLoopRunResult CFRunLoopRunInMode(CFRunLoopMode mode, CFTimeInterval seconds,
                                      Boolean return_after_source_handled);

VELMORA_SDK_EXTERN_C_END
