#include "platform/recorded/media_recording.h"

#include <algorithm>
#include <cmath>

namespace velmora {
namespace {

[[noreturn]] void expected(const std::string& where, const std::string& what, const Json& found) {
  throw RecordingError("recording " + where + ": expected " + what + ", found " +
                       found.type_name());
}

// Each known member is checked for its kind; a member left out keeps its empty value.
void read_text(const Json& obj, const char* key, std::string& out, const std::string& where) {
  const auto it = obj.find(key);
  if (it == obj.end()) return;
  if (!it->is_string()) expected(where + "." + key, "text", *it);
  out = it->get<std::string>();
}

void read_bool(const Json& obj, const char* key, bool& out, const std::string& where) {
  const auto it = obj.find(key);
  if (it == obj.end()) return;
  if (!it->is_boolean()) expected(where + "." + key, "true or false", *it);
  out = it->get<bool>();
}

void read_int(const Json& obj, const char* key, std::int64_t& out, const std::string& where) {
  const auto it = obj.find(key);
  if (it == obj.end()) return;
  if (!it->is_number_integer()) expected(where + "." + key, "an integer", *it);
  out = it->get<std::int64_t>();
}

template <typename T, typename Read>
std::vector<T> read_list(const Json& v, const std::string& where, Read read) {
  if (!v.is_array()) expected(where, "an array of objects", v);
  std::vector<T> out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const std::string at = where + "[" + std::to_string(i) + "]";
    if (!v[i].is_object()) expected(at, "an object", v[i]);
    out.push_back(read(v[i], at));
  }
  return out;
}

AudioDevice read_device(const Json& o, const std::string& at) {
  AudioDevice d;
  read_text(o, "name", d.name, at);
  read_text(o, "uid", d.uid, at);
  read_text(o, "transport", d.transport, at);
  read_bool(o, "input", d.input, at);
  read_bool(o, "output", d.output, at);
  read_bool(o, "default_input", d.default_input, at);
  return d;
}

AudioProcess read_process(const Json& o, const std::string& at) {
  AudioProcess p;
  read_int(o, "pid", p.pid, at);
  read_text(o, "bundle_id", p.bundle_id, at);
  read_bool(o, "running_input", p.running_input, at);
  read_text(o, "exe", p.exe, at);
  read_int(o, "parent_pid", p.parent_pid, at);
  read_text(o, "parent_exe", p.parent_exe, at);
  return p;
}

CameraDevice read_camera(const Json& o, const std::string& at) {
  CameraDevice c;
  read_text(o, "name", c.name, at);
  read_text(o, "model", c.model, at);
  read_text(o, "transport", c.transport, at);
  read_bool(o, "in_use", c.in_use, at);
  return c;
}

}  // namespace

AudioState parse_recorded_audio(const Json& v, const std::string& where) {
  if (!v.is_object()) expected(where, "an object with \"devices\"", v);
  AudioState audio;
  if (const auto it = v.find("devices"); it != v.end()) {
    audio.devices = read_list<AudioDevice>(*it, where + ".devices", read_device);
  }
  if (const auto it = v.find("processes"); it != v.end() && !it->is_null()) {
    audio.processes = read_list<AudioProcess>(*it, where + ".processes", read_process);
  }
  return audio;
}

std::vector<CameraDevice> parse_recorded_cameras(const Json& v, const std::string& where) {
  return read_list<CameraDevice>(v, where, read_camera);
}

std::vector<std::string> parse_recorded_camera_plugins(const Json& v, const std::string& where) {
  if (!v.is_array()) expected(where, "an array of texts", v);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (!v[i].is_string()) expected(where + "[" + std::to_string(i) + "]", "text", v[i]);
    out.push_back(v[i].get<std::string>());
  }
  return out;
}

Json recorded_audio_json(const AudioState& audio) {
  Json devices = Json::array();
  for (const AudioDevice& d : audio.devices) {
    devices.push_back(Json{{"name", d.name},
                           {"uid", d.uid},
                           {"transport", d.transport},
                           {"input", d.input},
                           {"output", d.output},
                           {"default_input", d.default_input}});
  }
  Json out = Json::object();
  out["devices"] = std::move(devices);
  if (audio.processes) {
    Json processes = Json::array();
    for (const AudioProcess& p : *audio.processes) {
      processes.push_back(Json{{"pid", p.pid},
                               {"bundle_id", p.bundle_id},
                               {"running_input", p.running_input},
                               {"exe", p.exe},
                               {"parent_pid", p.parent_pid},
                               {"parent_exe", p.parent_exe}});
    }
    out["processes"] = std::move(processes);
  } else {
    out["processes"] = nullptr;
  }
  return out;
}

Json recorded_cameras_json(const std::vector<CameraDevice>& cameras) {
  Json out = Json::array();
  for (const CameraDevice& c : cameras) {
    out.push_back(Json{
        {"name", c.name}, {"model", c.model}, {"transport", c.transport}, {"in_use", c.in_use}});
  }
  return out;
}

std::vector<MediaSnapshot> MediaReplay::of(const WindowRecording& recording) {
  std::vector<MediaSnapshot> out;
  for (const RecordedFrame& f : recording.frames())
    out.push_back(MediaSnapshot{f.audio, f.cameras, f.camera_plugins});
  return out;
}

MediaSnapshot MediaReplay::next() {
  const std::lock_guard lock(mutex_);
  if (frames_.empty()) return {};
  const std::size_t i = next_ < frames_.size() ? next_ : frames_.size() - 1;
  if (next_ < frames_.size()) ++next_;
  return frames_[i];
}

MediaSnapshot MediaReplay::at(double seconds, bool loop) const {
  if (frames_.empty()) return {};
  const double whole = seconds > 0.0 ? std::floor(seconds) : 0.0;
  // Beyond any recording's length the last frame (or the loop's place) is all that matters.
  const auto frame = static_cast<std::size_t>(std::min(whole, 1e15));
  const std::size_t n = frames_.size();
  return frames_[loop ? frame % n : std::min(frame, n - 1)];
}

bool MediaReplay::empty() const {
  return std::ranges::none_of(
      frames_, [](const MediaSnapshot& f) { return f.audio || f.cameras || f.camera_plugins; });
}

}  // namespace velmora
