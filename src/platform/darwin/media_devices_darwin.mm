// Audio devices, audio client processes and cameras from the property stores of Core Audio's HAL
// and Core Media I/O. Only property reads: no stream, no capture session, no sample, and none of
// these calls asks for the microphone or camera permission.
// Plain C++ in an .mm file: the Core Audio, Core Media I/O and Core Foundation headers come from
// the SDK's frameworks. ARC leaves Core Foundation references alone, so CfOwned releases them.
#include <CoreAudio/CoreAudio.h>
#include <CoreFoundation/CoreFoundation.h>
#include <CoreMediaIO/CMIOHardware.h>
#include <libproc.h>
#include <sys/proc_info.h>

#include <vector>

#include "platform/darwin/cf_owned.h"
#include "platform/darwin/cf_string.h"
#include "platform/media_devices.h"

namespace velmora {
namespace {

// The IOKit transport constants, shared by Core Audio (kAudioDeviceTransportType...) and Core
// Media I/O (the device's transport type "corresponds to an audio transport type").
Transport transport_name(UInt32 code) {
  switch (code) {
    case kAudioDeviceTransportTypeBuiltIn:
      return "built_in";
    case kAudioDeviceTransportTypeUSB:
      return "usb";
    case kAudioDeviceTransportTypeBluetooth:
      return "bluetooth";
    case kAudioDeviceTransportTypeBluetoothLE:
      return "bluetooth_le";
    case kAudioDeviceTransportTypePCI:
      return "pci";
    case kAudioDeviceTransportTypeFireWire:
      return "firewire";
    case kAudioDeviceTransportTypeHDMI:
      return "hdmi";
    case kAudioDeviceTransportTypeDisplayPort:
      return "displayport";
    case kAudioDeviceTransportTypeAirPlay:
      return "airplay";
    case kAudioDeviceTransportTypeAVB:
      return "avb";
    case kAudioDeviceTransportTypeThunderbolt:
      return "thunderbolt";
    // Continuity Camera's microphone, by cable or wireless (macOS 13 and later; the single
    // kAudioDeviceTransportTypeContinuityCapture was deprecated in 13.0 as soon as it came).
    case kAudioDeviceTransportTypeContinuityCaptureWired:
    case kAudioDeviceTransportTypeContinuityCaptureWireless:
      return "continuity";
    case kAudioDeviceTransportTypeVirtual:
      return "virtual";
    case kAudioDeviceTransportTypeAggregate:
      return "aggregate";
    case kAudioDeviceTransportTypeAutoAggregate:
      return "auto_aggregate";
    default:
      return "unknown";
  }
}

// ---- Core Audio HAL --------------------------------------------------------------------------

AudioObjectPropertyAddress hal_address(
    AudioObjectPropertySelector selector,
    AudioObjectPropertyScope scope = kAudioObjectPropertyScopeGlobal) {
  return AudioObjectPropertyAddress{selector, scope, kAudioObjectPropertyElementMain};
}

// A fixed-size property (UInt32, pid_t, AudioObjectID); nullopt when the object does not answer.
template <typename T>
std::optional<T> hal_value(AudioObjectID object, AudioObjectPropertySelector selector) {
  const AudioObjectPropertyAddress address = hal_address(selector);
  T value{};
  UInt32 size = sizeof value;
  if (AudioObjectGetPropertyData(object, &address, 0, nullptr, &size, &value) != noErr ||
      size != sizeof value) {
    return std::nullopt;
  }
  return value;
}

// A CFString property; the HAL hands the caller a reference it must release.
std::string hal_string(AudioObjectID object, AudioObjectPropertySelector selector) {
  const AudioObjectPropertyAddress address = hal_address(selector);
  CFStringRef value = nullptr;
  UInt32 size = sizeof value;
  if (AudioObjectGetPropertyData(object, &address, 0, nullptr, &size, &value) != noErr) {
    return std::string();
  }
  const CfOwned<CFStringRef> owned(value);
  return size == sizeof value ? cf_string_to_utf8(owned.get()) : std::string();
}

// An array of object ids (devices, process objects). The list can grow between the size query
// and the read; the read says how much it filled.
std::optional<std::vector<AudioObjectID>> hal_objects(AudioObjectPropertySelector selector) {
  const AudioObjectPropertyAddress address = hal_address(selector);
  UInt32 size = 0;
  if (AudioObjectGetPropertyDataSize(kAudioObjectSystemObject, &address, 0, nullptr, &size) !=
      noErr) {
    return std::nullopt;
  }
  std::vector<AudioObjectID> ids(size / sizeof(AudioObjectID) + 8);
  size = static_cast<UInt32>(ids.size() * sizeof(AudioObjectID));
  if (AudioObjectGetPropertyData(kAudioObjectSystemObject, &address, 0, nullptr, &size,
                                 ids.data()) != noErr) {
    return std::nullopt;
  }
  ids.resize(size / sizeof(AudioObjectID));
  return ids;
}

// Whether the device has streams in `scope`: the size of the stream list, no stream opened.
bool has_streams(AudioObjectID device, AudioObjectPropertyScope scope) {
  const AudioObjectPropertyAddress address = hal_address(kAudioDevicePropertyStreams, scope);
  UInt32 size = 0;
  return AudioObjectGetPropertyDataSize(device, &address, 0, nullptr, &size) == noErr && size > 0;
}

std::string exe_path(pid_t pid) {
  std::vector<char> buf(PROC_PIDPATHINFO_MAXSIZE, '\0');
  const int n = proc_pidpath(pid, buf.data(), static_cast<std::uint32_t>(buf.size()));
  return n > 0 ? std::string(buf.data(), static_cast<std::size_t>(n)) : std::string();
}

pid_t parent_of(pid_t pid) {
  proc_bsdshortinfo info{};
  const int n = proc_pidinfo(pid, PROC_PIDT_SHORTBSDINFO, 0, &info, static_cast<int>(sizeof info));
  return n == static_cast<int>(sizeof info) ? static_cast<pid_t>(info.pbsi_ppid) : 0;
}

// Where the process lives and who started it, to name the application that owns a helper.
AudioProcess listening_process(pid_t pid, std::string bundle_id) {
  AudioProcess p;
  p.pid = pid;
  p.bundle_id = std::move(bundle_id);
  p.running_input = true;
  p.exe = exe_path(pid);
  const pid_t parent = parent_of(pid);
  p.parent_pid = parent;
  if (parent > 1) p.parent_exe = exe_path(parent);
  return p;
}

// Process objects are in the SDK from macOS 14.2 (their reference pages give no version); on
// older systems the HAL does not say who runs input. Each read is a message to the audio server,
// so only the clients that run input are read further.
std::optional<std::vector<AudioProcess>> audio_processes() {
  if (@available(macOS 14.2, *)) {
    const auto objects = hal_objects(kAudioHardwarePropertyProcessObjectList);
    if (!objects) return std::nullopt;
    std::vector<AudioProcess> out;
    for (const AudioObjectID object : *objects) {
      if (hal_value<UInt32>(object, kAudioProcessPropertyIsRunningInput).value_or(0) == 0) {
        continue;
      }
      const auto pid = hal_value<pid_t>(object, kAudioProcessPropertyPID);
      if (!pid || *pid <= 0) continue;
      out.push_back(listening_process(*pid, hal_string(object, kAudioProcessPropertyBundleID)));
    }
    return out;
  }
  return std::nullopt;
}

// ---- Core Media I/O --------------------------------------------------------------------------

CMIOObjectPropertyAddress cmio_address(CMIOObjectPropertySelector selector) {
  return CMIOObjectPropertyAddress{selector, kCMIOObjectPropertyScopeGlobal,
                                   kCMIOObjectPropertyElementMain};
}

template <typename T>
std::optional<T> cmio_value(CMIOObjectID object, CMIOObjectPropertySelector selector) {
  const CMIOObjectPropertyAddress address = cmio_address(selector);
  T value{};
  UInt32 used = 0;
  if (CMIOObjectGetPropertyData(object, &address, 0, nullptr, sizeof value, &used, &value) !=
          kCMIOHardwareNoError ||
      used != sizeof value) {
    return std::nullopt;
  }
  return value;
}

std::string cmio_string(CMIOObjectID object, CMIOObjectPropertySelector selector) {
  const CMIOObjectPropertyAddress address = cmio_address(selector);
  CFStringRef value = nullptr;
  UInt32 used = 0;
  if (CMIOObjectGetPropertyData(object, &address, 0, nullptr, sizeof value, &used, &value) !=
      kCMIOHardwareNoError) {
    return std::string();
  }
  const CfOwned<CFStringRef> owned(value);
  return used == sizeof value ? cf_string_to_utf8(owned.get()) : std::string();
}

std::optional<std::vector<CMIOObjectID>> cmio_devices() {
  const CMIOObjectPropertyAddress address = cmio_address(kCMIOHardwarePropertyDevices);
  UInt32 size = 0;
  if (CMIOObjectGetPropertyDataSize(kCMIOObjectSystemObject, &address, 0, nullptr, &size) !=
      kCMIOHardwareNoError) {
    return std::nullopt;
  }
  std::vector<CMIOObjectID> ids(size / sizeof(CMIOObjectID) + 8);
  UInt32 used = 0;
  if (CMIOObjectGetPropertyData(kCMIOObjectSystemObject, &address, 0, nullptr,
                                static_cast<UInt32>(ids.size() * sizeof(CMIOObjectID)), &used,
                                ids.data()) != kCMIOHardwareNoError) {
    return std::nullopt;
  }
  ids.resize(used / sizeof(CMIOObjectID));
  return ids;
}

}  // namespace

std::optional<AudioState> read_audio_state() {
  const auto ids = hal_objects(kAudioHardwarePropertyDevices);
  if (!ids) return std::nullopt;
  const AudioObjectID default_input =
      hal_value<AudioObjectID>(kAudioObjectSystemObject, kAudioHardwarePropertyDefaultInputDevice)
          .value_or(kAudioObjectUnknown);
  AudioState state;
  for (const AudioObjectID id : *ids) {
    AudioDevice d;
    d.name = hal_string(id, kAudioObjectPropertyName);
    d.uid = hal_string(id, kAudioDevicePropertyDeviceUID);
    d.transport =
        transport_name(hal_value<UInt32>(id, kAudioDevicePropertyTransportType).value_or(0));
    d.input = has_streams(id, kAudioObjectPropertyScopeInput);
    d.output = has_streams(id, kAudioObjectPropertyScopeOutput);
    d.default_input = id == default_input;
    state.devices.push_back(std::move(d));
  }
  state.processes = audio_processes();
  return state;
}

// The device list as every process sees it that has not opted in to screen-capture devices
// (kCMIOHardwarePropertyAllowScreenCaptureDevices, which adds a cable-connected iPhone's or iPad's
// screen): virtual cameras and camera extensions are in it without the opt-in, and a meeting app
// that does not opt in sees no phone screen among its cameras either.
std::optional<std::vector<CameraDevice>> read_cameras() {
  const auto ids = cmio_devices();
  if (!ids) return std::nullopt;
  std::vector<CameraDevice> out;
  for (const CMIOObjectID id : *ids) {
    CameraDevice c;
    c.name = cmio_string(id, kCMIOObjectPropertyName);
    c.model = cmio_string(id, kCMIODevicePropertyModelUID);
    c.transport =
        transport_name(cmio_value<UInt32>(id, kCMIODevicePropertyTransportType).value_or(0));
    c.in_use = cmio_value<UInt32>(id, kCMIODevicePropertyDeviceIsRunningSomewhere).value_or(0) != 0;
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace velmora
