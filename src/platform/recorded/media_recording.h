#pragma once
/// @file Audio and camera facts in a recording: the optional "audio" and "cameras" members of a
/// frame, and their replay by the environment watch.
///
/// Format (each frame may hold either, both or neither; recordings made before these existed
/// hold neither and replay without any audio or camera fact):
///   "audio": {"devices": [{"name": text, "uid": text, "transport": text, "input": bool,
///                          "output": bool, "default_input": bool}, ...],
///             "processes": [{"pid": int, "bundle_id": text, "running_input": bool,
///                            "exe": text, "parent_pid": int, "parent_exe": text}, ...] or null}
///   "cameras": [{"name": text, "model": text, "transport": text, "in_use": bool}, ...]
///   "camera_plugins": [text, ...]   (the installed DAL plug-ins' bundle names)
/// A member of a device, process or camera that is left out takes its empty value; "processes"
/// null or left out means the system did not list them.
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "base/json.h"
#include "platform/media_devices.h"
#include "platform/recorded/window_recording.h"

namespace velmora {

/// Throw RecordingError naming `where` when the value is malformed.
AudioState parse_recorded_audio(const Json& v, const std::string& where);
std::vector<CameraDevice> parse_recorded_cameras(const Json& v, const std::string& where);
std::vector<std::string> parse_recorded_camera_plugins(const Json& v, const std::string& where);

Json recorded_audio_json(const AudioState& audio);
Json recorded_cameras_json(const std::vector<CameraDevice>& cameras);

/// The media facts of a recording's frames, one frame per call of next() (the environment
/// watch's pass), the last repeating. Its own cursor, apart from the window list's: the two
/// loops run on their own threads at their own pace. Thread-safe.
class MediaReplay {
 public:
  explicit MediaReplay(std::vector<MediaSnapshot> frames) : frames_(std::move(frames)) {}
  /// The audio and camera facts of a recording's frames.
  static std::vector<MediaSnapshot> of(const WindowRecording& recording);
  MediaSnapshot next();
  /// The frame the window list's replay is at `seconds` after it began, taking one frame a second
  /// as the monitor loop does (the first at 0): so the environment watch, which runs its passes
  /// two seconds apart, sees the recording's moment and not its own count of passes. After the
  /// last frame the last one stands, or with `loop` the first comes again.
  MediaSnapshot at(double seconds, bool loop) const;
  bool empty() const;  ///< no frame holds an audio or camera fact

 private:
  std::vector<MediaSnapshot> frames_;
  std::mutex mutex_;
  std::size_t next_ = 0;
};

}  // namespace velmora
