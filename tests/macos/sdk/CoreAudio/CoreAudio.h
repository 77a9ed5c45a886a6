// Core Audio's hardware abstraction layer, the declarations our code uses. Reference:
// https://developer.apple.com/documentation/coreaudio
// The pages give no values for the four-character property selectors and transport types: the
// values here are placeholders, distinct where the code switches on them.
#pragma once
#include <CoreFoundation/CoreFoundation.h>

VELMORA_SDK_EXTERN_C_BEGIN

// https://developer.apple.com/documentation/coreaudio/audioobjectid
typedef UInt32 AudioObjectID;
// https://developer.apple.com/documentation/coreaudio/audioobjectpropertyselector
typedef UInt32 AudioObjectPropertySelector;
// https://developer.apple.com/documentation/coreaudio/audioobjectpropertyscope
typedef UInt32 AudioObjectPropertyScope;
// https://developer.apple.com/documentation/coreaudio/audioobjectpropertyelement
typedef UInt32 AudioObjectPropertyElement;
// https://developer.apple.com/documentation/coreaudio/audioobjectpropertyaddress
typedef struct {
  AudioObjectPropertySelector mSelector;
  AudioObjectPropertyScope mScope;
  AudioObjectPropertyElement mElement;
} AudioObjectPropertyAddress;

enum {
  // https://developer.apple.com/documentation/coreaudio/kaudioobjectsystemobject
  kAudioObjectSystemObject = 1,
  // https://developer.apple.com/documentation/coreaudio/kaudioobjectunknown
  kAudioObjectUnknown = 0,
};
enum {
  // https://developer.apple.com/documentation/coreaudio/kaudioobjectpropertyscopeglobal
  kAudioObjectPropertyScopeGlobal = 0x100001,
  // https://developer.apple.com/documentation/coreaudio/kaudioobjectpropertyscopeinput
  kAudioObjectPropertyScopeInput = 0x100002,
  // https://developer.apple.com/documentation/coreaudio/kaudioobjectpropertyscopeoutput
  kAudioObjectPropertyScopeOutput = 0x100003,
};
enum {
  // https://developer.apple.com/documentation/coreaudio/kaudioobjectpropertyelementmain
  // (macOS 12.0+)
  kAudioObjectPropertyElementMain VELMORA_SDK_AVAILABLE(12.0) = 0,
};

// https://developer.apple.com/documentation/coreaudio/audioobjectgetpropertydatasize(_:_:_:_:_:)
OSStatus AudioObjectGetPropertyDataSize(AudioObjectID in_object_id,
                                        const AudioObjectPropertyAddress* in_address,
                                        UInt32 in_qualifier_data_size,
                                        const void* in_qualifier_data, UInt32* out_data_size);
// https://developer.apple.com/documentation/coreaudio/audioobjectgetpropertydata(_:_:_:_:_:_:)
// (ioDataSize: the buffer's size in, the size written out)
OSStatus AudioObjectGetPropertyData(AudioObjectID in_object_id,
                                    const AudioObjectPropertyAddress* in_address,
                                    UInt32 in_qualifier_data_size, const void* in_qualifier_data,
                                    UInt32* io_data_size, void* out_data);

enum {
  // https://developer.apple.com/documentation/coreaudio/kaudiohardwarepropertydevices
  kAudioHardwarePropertyDevices = 0x100101,
  // https://developer.apple.com/documentation/coreaudio/kaudiohardwarepropertydefaultinputdevice
  kAudioHardwarePropertyDefaultInputDevice = 0x100102,
  // https://developer.apple.com/documentation/coreaudio/kaudioobjectpropertyname (a CFString the
  // caller releases)
  kAudioObjectPropertyName = 0x100103,
  // https://developer.apple.com/documentation/coreaudio/kaudiodevicepropertydeviceuid
  kAudioDevicePropertyDeviceUID = 0x100104,
  // https://developer.apple.com/documentation/coreaudio/kaudiodevicepropertytransporttype
  kAudioDevicePropertyTransportType = 0x100105,
  // https://developer.apple.com/documentation/coreaudio/kaudiodevicepropertystreams
  kAudioDevicePropertyStreams = 0x100106,
};

// Process objects. Their pages give no version ("macOS: -"); they first appear in the macOS 14.2
// SDK by the public header history, so 14.2 is what a Mac build's SDK asks for.
enum {
  // https://developer.apple.com/documentation/coreaudio/kaudiohardwarepropertyprocessobjectlist
  kAudioHardwarePropertyProcessObjectList VELMORA_SDK_AVAILABLE(14.2) = 0x100201,
  // https://developer.apple.com/documentation/coreaudio/kaudioprocesspropertypid
  kAudioProcessPropertyPID VELMORA_SDK_AVAILABLE(14.2) = 0x100202,
  // https://developer.apple.com/documentation/coreaudio/kaudioprocesspropertybundleid
  kAudioProcessPropertyBundleID VELMORA_SDK_AVAILABLE(14.2) = 0x100203,
  // https://developer.apple.com/documentation/coreaudio/kaudioprocesspropertyisrunninginput
  // (AudioHardwareProcess.isRunningInput: "running IO and there is at least one active input
  // stream")
  kAudioProcessPropertyIsRunningInput VELMORA_SDK_AVAILABLE(14.2) = 0x100204,
};

// Transport types:
// https://developer.apple.com/documentation/coreaudio/kaudiodevicetransporttypeunknown and the
// pages of each kAudioDeviceTransportType... constant.
enum {
  kAudioDeviceTransportTypeBuiltIn = 0x100301,
  kAudioDeviceTransportTypeAggregate = 0x100302,
  kAudioDeviceTransportTypeAutoAggregate = 0x100303,
  kAudioDeviceTransportTypeVirtual = 0x100304,
  kAudioDeviceTransportTypePCI = 0x100305,
  kAudioDeviceTransportTypeUSB = 0x100306,
  kAudioDeviceTransportTypeFireWire = 0x100307,
  kAudioDeviceTransportTypeBluetooth = 0x100308,
  kAudioDeviceTransportTypeBluetoothLE = 0x100309,
  kAudioDeviceTransportTypeHDMI = 0x10030a,
  kAudioDeviceTransportTypeDisplayPort = 0x10030b,
  kAudioDeviceTransportTypeAirPlay = 0x10030c,
  kAudioDeviceTransportTypeAVB = 0x10030d,
  kAudioDeviceTransportTypeThunderbolt = 0x10030e,
  // https://developer.apple.com/documentation/coreaudio/kaudiodevicetransporttypecontinuitycapturewired
  kAudioDeviceTransportTypeContinuityCaptureWired VELMORA_SDK_AVAILABLE(13.0) = 0x10030f,
  // https://developer.apple.com/documentation/coreaudio/kaudiodevicetransporttypecontinuitycapturewireless
  kAudioDeviceTransportTypeContinuityCaptureWireless VELMORA_SDK_AVAILABLE(13.0) = 0x100310,
  // https://developer.apple.com/documentation/coreaudio/kaudiodevicetransporttypecontinuitycapture
  // ("macOS 13.0–13.0": deprecated as soon as it came)
  kAudioDeviceTransportTypeContinuityCapture VELMORA_SDK_DEPRECATED(
      13.0, 13.0, "use kAudioDeviceTransportTypeContinuityCaptureWired or ...Wireless") = 0x100311,
};

VELMORA_SDK_EXTERN_C_END
