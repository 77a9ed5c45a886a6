#pragma once
/// @file Who reads audio input, which audio devices exist, and which cameras exist and run: device
/// and process lists only. Nothing here opens a stream or a capture session, reads a sample or
/// asks for the microphone or camera permission.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

/// How a device is connected, as the system names it. The vocabulary is closed:
/// "built_in", "usb", "bluetooth", "bluetooth_le", "pci", "firewire", "hdmi", "displayport",
/// "airplay", "avb", "thunderbolt", "continuity" (an iPhone's microphone or camera by Continuity),
/// "virtual" (a driver with no hardware behind it), "aggregate" (a device built from others),
/// "auto_aggregate" (one the system built), "unknown" (none, or one this list does not know).
using Transport = std::string;

/// One process that the audio system knows as its client.
struct AudioProcess {
  std::int64_t pid = 0;
  std::string bundle_id;        ///< the system's answer; "" when the process has none
  bool running_input = false;   ///< it runs audio input now (at least one active input stream)
  std::string exe;              ///< its executable path; "" when unreadable
  std::int64_t parent_pid = 0;  ///< 0 when unreadable
  std::string parent_exe;       ///< the parent's executable path; "" when unreadable
  bool operator==(const AudioProcess&) const = default;
};

/// One audio device.
struct AudioDevice {
  std::string name;
  std::string uid;  ///< the system's persistent identifier; "" when it has none
  Transport transport = "unknown";
  bool input = false;          ///< it has input streams
  bool output = false;         ///< it has output streams
  bool default_input = false;  ///< the system's default input device
  bool operator==(const AudioDevice&) const = default;
};

struct AudioState {
  std::vector<AudioDevice> devices;
  /// The audio system's clients that run input now (macOS reads no further than that of the
  /// others: each read is a message to the audio server); nullopt where the system does not
  /// list them (macOS before 14).
  std::optional<std::vector<AudioProcess>> processes;
  bool operator==(const AudioState&) const = default;
};

/// One camera (a video capture device).
struct CameraDevice {
  std::string name;
  std::string model;  ///< the system's model identifier; "" when it has none
  Transport transport = "unknown";
  bool in_use = false;  ///< some process runs it now
  bool operator==(const CameraDevice&) const = default;
};

/// What one pass of the environment watch reads; a member is nullopt when it could not be read
/// (or was not recorded).
struct MediaSnapshot {
  std::optional<AudioState> audio;
  std::optional<std::vector<CameraDevice>> cameras;
  /// The installed camera plug-ins of the old kind (macOS: DAL plug-ins), by bundle name.
  std::optional<std::vector<std::string>> camera_plugins = std::nullopt;
};

/// The audio devices and the audio system's client processes (macOS: Core Audio property reads;
/// Linux: /proc/asound). nullopt when the device list cannot be read. Never throws, never
/// prompts; safe from any thread.
std::optional<AudioState> read_audio_state();

/// The cameras (macOS: Core Media I/O property reads, virtual and screen-capture devices
/// included; Linux: /sys/class/video4linux, `in_use` not read). nullopt when the list cannot be
/// read. Never throws, never prompts; safe from any thread.
std::optional<std::vector<CameraDevice>> read_cameras();

/// At most this many plug-in names are listed; a folder holding more is cut there.
inline constexpr std::size_t kMaxCameraPlugins = 64;

/// The plug-in bundles in `folder` ("NAME.plugin", any letter case), by file name, sorted, at
/// most kMaxCameraPlugins. A folder that does not exist holds none; nullopt when it exists but
/// cannot be listed. Reads the folder only, never a bundle.
std::optional<std::vector<std::string>> list_plugin_bundles(const std::filesystem::path& folder);

/// The installed camera plug-ins of the old kind. macOS: the DAL plug-ins in
/// /Library/CoreMediaIO/Plug-Ins/DAL, which any process may list without a prompt. A hardened
/// agent's own process never loads them (library validation), so its camera list leaves their
/// cameras out. nullopt where the system has none of that kind (Linux).
std::optional<std::vector<std::string>> read_camera_plugins();

/// All three, for one pass.
MediaSnapshot read_media_snapshot();

}  // namespace velmora
