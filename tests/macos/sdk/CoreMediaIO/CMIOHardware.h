// Core Media I/O's hardware object properties, the declarations our code uses. Reference:
// https://developer.apple.com/documentation/coremediaio
// The pages give no values for the four-character property selectors: placeholders here.
#pragma once
#include <CoreFoundation/CoreFoundation.h>

VELMORA_SDK_EXTERN_C_BEGIN

// https://developer.apple.com/documentation/coremediaio/cmioobjectid
typedef UInt32 CMIOObjectID;
// https://developer.apple.com/documentation/coremediaio/cmioobjectpropertyselector
typedef UInt32 CMIOObjectPropertySelector;
// https://developer.apple.com/documentation/coremediaio/cmioobjectpropertyscope
typedef UInt32 CMIOObjectPropertyScope;
// https://developer.apple.com/documentation/coremediaio/cmioobjectpropertyelement
typedef UInt32 CMIOObjectPropertyElement;
// https://developer.apple.com/documentation/coremediaio/cmioobjectpropertyaddress
typedef struct {
  CMIOObjectPropertySelector mSelector;
  CMIOObjectPropertyScope mScope;
  CMIOObjectPropertyElement mElement;
} CMIOObjectPropertyAddress;

enum {
  // https://developer.apple.com/documentation/coremediaio/kcmiohardwarenoerror
  kCMIOHardwareNoError = 0,
  // https://developer.apple.com/documentation/coremediaio/kcmioobjectsystemobject
  kCMIOObjectSystemObject = 1,
};
enum {
  // https://developer.apple.com/documentation/coremediaio/kcmioobjectpropertyscopeglobal
  kCMIOObjectPropertyScopeGlobal = 0x200001,
  // https://developer.apple.com/documentation/coremediaio/kcmioobjectpropertyelementmain
  // (macOS 12.0+)
  kCMIOObjectPropertyElementMain VELMORA_SDK_AVAILABLE(12.0) = 0,
};

// https://developer.apple.com/documentation/coremediaio/cmioobjectgetpropertydatasize(_:_:_:_:_:)
OSStatus CMIOObjectGetPropertyDataSize(CMIOObjectID object_id,
                                       const CMIOObjectPropertyAddress* address,
                                       UInt32 qualifier_data_size, const void* qualifier_data,
                                       UInt32* data_size);
// https://developer.apple.com/documentation/coremediaio/cmioobjectgetpropertydata(_:_:_:_:_:_:_:)
OSStatus CMIOObjectGetPropertyData(CMIOObjectID object_id, const CMIOObjectPropertyAddress* address,
                                   UInt32 qualifier_data_size, const void* qualifier_data,
                                   UInt32 data_size, UInt32* data_used, void* data);
enum {
  // https://developer.apple.com/documentation/coremediaio/kcmiohardwarepropertydevices
  // (CMIOSystemObject properties)
  kCMIOHardwarePropertyDevices = 0x200101,
  // https://developer.apple.com/documentation/coremediaio/kcmioobjectpropertyname
  kCMIOObjectPropertyName = 0x200103,
  // https://developer.apple.com/documentation/coremediaio/kcmiodevicepropertymodeluid
  kCMIODevicePropertyModelUID = 0x200104,
  // https://developer.apple.com/documentation/coremediaio/kcmiodevicepropertytransporttype
  kCMIODevicePropertyTransportType = 0x200105,
  // https://developer.apple.com/documentation/coremediaio/kcmiodevicepropertydeviceisrunningsomewhere
  kCMIODevicePropertyDeviceIsRunningSomewhere = 0x200106,
};

VELMORA_SDK_EXTERN_C_END
