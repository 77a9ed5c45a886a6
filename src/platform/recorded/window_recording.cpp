#include "platform/recorded/window_recording.h"

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

#include "platform/recorded/media_recording.h"

namespace velmora {
namespace {

// A recording nests six levels deep (frames, frame, windows, window, bounds, value). Copying a
// parsed value recurses, so a document nested far deeper is refused while it is parsed, before
// anything copies it; the parser itself keeps its own stack.
constexpr int kMaxDepth = 64;

[[noreturn]] void malformed(const std::string& where, const std::string& what) {
  throw RecordingError("recording " + where + ": " + what);
}

[[noreturn]] void expected(const std::string& where, const std::string& what, const Json& found) {
  malformed(where, "expected " + what + ", found " + found.type_name());
}

std::optional<std::string> text_or_null(const Json& v, const std::string& where) {
  if (v.is_null()) return std::nullopt;
  if (!v.is_string()) expected(where, "text or null", v);
  return v.get<std::string>();
}

Json read_windows(const Json& v, const std::string& where) {
  if (v.is_null()) return v;
  if (!v.is_array()) expected(where, "an array of window-information maps or null", v);
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (!v[i].is_object()) {
      expected(where + "[" + std::to_string(i) + "]", "a window-information map", v[i]);
    }
  }
  return v;
}

RawProcess read_process(const Json& v, const std::string& where) {
  if (!v.is_array() || v.size() != 3) expected(where, "[pid, name, exe]", v);
  RawProcess p;
  if (v[0].is_number_integer()) {
    p.pid = v[0].get<std::int64_t>();
  } else if (!v[0].is_null()) {
    expected(where + "[0]", "an integer pid or null", v[0]);
  }
  p.name = text_or_null(v[1], where + "[1]");
  p.exe = text_or_null(v[2], where + "[2]");
  return p;
}

std::vector<RawProcess> read_processes(const Json& v, const std::string& where) {
  if (!v.is_array()) expected(where, "an array of [pid, name, exe]", v);
  std::vector<RawProcess> out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    out.push_back(read_process(v[i], where + "[" + std::to_string(i) + "]"));
  }
  return out;
}

std::int64_t read_pid_key(const std::string& key, const std::string& where) {
  std::int64_t pid = 0;
  const char* end = key.data() + key.size();
  const auto [ptr, ec] = std::from_chars(key.data(), end, pid);
  if (key.empty() || ec != std::errc() || ptr != end) malformed(where, "key is not a pid");
  return pid;
}

std::map<std::int64_t, AppInfo> read_apps(const Json& v, const std::string& where) {
  if (!v.is_object()) expected(where, "a map from pid to [name, path]", v);
  std::map<std::int64_t, AppInfo> apps;
  for (const auto& [key, app] : v.items()) {
    std::string at = where + "[\"";
    at.append(key).append("\"]");
    const std::int64_t pid = read_pid_key(key, at);
    if (!app.is_array() || app.size() != 2) expected(at, "[name, path]", app);
    apps[pid] = AppInfo{text_or_null(app[0], at + "[0]").value_or(""),
                        text_or_null(app[1], at + "[1]").value_or(""), true};
  }
  return apps;
}

std::string text_member(const Json& object, const char* key, const std::string& where) {
  const auto it = object.find(key);
  if (it == object.end()) return std::string();
  return text_or_null(*it, where + "." + key).value_or("");
}

ActivationPolicy read_policy(const Json& object, const std::string& where) {
  const std::string policy = text_member(object, "activation_policy", where);
  if (policy.empty()) return ActivationPolicy::unknown;
  if (policy == "regular") return ActivationPolicy::regular;
  if (policy == "accessory") return ActivationPolicy::accessory;
  if (policy == "prohibited") return ActivationPolicy::prohibited;
  malformed(where + ".activation_policy", "expected regular, accessory or prohibited");
}

std::optional<CodeSignature> read_signature(const Json& object, const std::string& where) {
  const auto it = object.find("signature");
  if (it == object.end() || it->is_null()) return std::nullopt;
  const std::string at = where + ".signature";
  if (!it->is_object()) expected(at, "an object or null", *it);
  CodeSignature sig;
  sig.team_id = text_member(*it, "team_id", at);
  sig.signing_id = text_member(*it, "signing_id", at);
  if (const auto ad_hoc = it->find("ad_hoc"); ad_hoc != it->end()) {
    if (!ad_hoc->is_boolean()) expected(at + ".ad_hoc", "true or false", *ad_hoc);
    sig.ad_hoc = ad_hoc->get<bool>();
  }
  return sig;
}

std::map<std::int64_t, RecordedOwner> read_owners(const Json& v, const std::string& where) {
  if (!v.is_object()) expected(where, "a map from pid to owner facts", v);
  std::map<std::int64_t, RecordedOwner> owners;
  for (const auto& [key, facts] : v.items()) {
    std::string at = where + "[\"";
    at.append(key).append("\"]");
    const std::int64_t pid = read_pid_key(key, at);
    if (!facts.is_object()) expected(at, "an object of owner facts", facts);
    RecordedOwner owner;
    owner.app.found = true;
    owner.app.bundle_id = text_member(facts, "bundle_id", at);
    owner.app.executable_path = text_member(facts, "executable", at);
    owner.app.policy = read_policy(facts, at);
    owner.signature = read_signature(facts, at);
    owners[pid] = std::move(owner);
  }
  return owners;
}

bool flag_member(const Json& v, const char* key, const std::string& where) {
  const auto it = v.find(key);
  if (it == v.end()) malformed(where, std::string("missing key \"") + key + "\"");
  if (!it->is_boolean()) expected(where + "." + key, "true or false", *it);
  return it->get<bool>();
}

template <typename T>
T number_member(const Json& v, const char* key, const std::string& where) {
  const auto it = v.find(key);
  if (it == v.end()) malformed(where, std::string("missing key \"") + key + "\"");
  if (!it->is_number_integer()) expected(where + "." + key, "an integer", *it);
  bool fits = false;
  if (it->is_number_unsigned()) {
    fits = it->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<T>::max());
  } else {
    const auto n = it->get<std::int64_t>();
    fits = n >= static_cast<std::int64_t>(std::numeric_limits<T>::min()) &&
           (n < 0 || static_cast<std::uint64_t>(n) <=
                         static_cast<std::uint64_t>(std::numeric_limits<T>::max()));
  }
  if (!fits) malformed(where + "." + key, "out of range");
  return it->get<T>();
}

std::optional<DisplayReportEntry> read_display_report_entry(const Json& v, std::uint32_t id,
                                                            const std::string& where) {
  const auto it = v.find("report");
  if (it == v.end()) return std::nullopt;
  const std::string at = where + ".report";
  if (!it->is_object()) expected(at, "a report object", *it);
  DisplayReportEntry e;
  e.id = id;
  e.name = text_or_null(it->value("name", Json()), at + ".name").value_or("");
  e.connection = text_or_null(it->value("connection", Json()), at + ".connection").value_or("");
  e.is_virtual = flag_member(*it, "virtual", at);
  return e;
}

RecordedDisplay read_display(const Json& v, const std::string& where) {
  if (!v.is_object()) expected(where, "a display object", v);
  RecordedDisplay d;
  d.raw.id = number_member<std::uint32_t>(v, "id", where);
  d.raw.active = flag_member(v, "active", where);
  d.raw.builtin = flag_member(v, "builtin", where);
  d.raw.main = flag_member(v, "main", where);
  d.raw.in_mirror_set = flag_member(v, "mirror_set", where);
  d.raw.mirrors = number_member<std::uint32_t>(v, "mirrors", where);
  d.raw.width = number_member<std::int64_t>(v, "width", where);
  d.raw.height = number_member<std::int64_t>(v, "height", where);
  d.raw.vendor = number_member<std::uint32_t>(v, "vendor", where);
  d.raw.model = number_member<std::uint32_t>(v, "model", where);
  d.report = read_display_report_entry(v, d.raw.id, where);
  return d;
}

std::vector<RecordedDisplay> read_displays(const Json& v, const std::string& where) {
  if (!v.is_array()) expected(where, "an array of displays", v);
  std::vector<RecordedDisplay> out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    out.push_back(read_display(v[i], where + "[" + std::to_string(i) + "]"));
  }
  return out;
}

// Where a JSON reader stopped, in the reader's own terms: "line 3, column 7: unexpected '}'".
// `byte` counts from 1 and may point one past the end, where the text ended too early.
std::string stop_point(std::string_view text, std::size_t byte) {
  const std::size_t at = byte == 0 ? 0 : byte - 1;
  std::size_t line = 1;
  std::size_t column = 1;
  for (std::size_t i = 0; i < at && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  std::string where = "line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
  if (at >= text.size()) return where + "the text ends before the JSON value does";
  const auto c = static_cast<unsigned char>(text[at]);
  if (c >= 0x20 && c < 0x7F) return where + "unexpected '" + std::string(1, text[at]) + "'";
  static constexpr char kHex[] = "0123456789ABCDEF";
  return where + "unexpected byte 0x" + kHex[c >> 4] + kHex[c & 0xF] +
         (c >= 0x80 ? " (not UTF-8 text)" : "");
}

Json parse_document(std::string_view text, const std::string& what) {
  bool too_deep = false;
  const auto guard = [&too_deep](int depth, Json::parse_event_t, Json&) {
    too_deep = too_deep || depth > kMaxDepth;
    return !too_deep;
  };
  Json doc;
  try {
    doc = Json::parse(text, guard);
  } catch (const Json::parse_error& e) {
    throw RecordingError(what + " is not JSON: " + stop_point(text, e.byte));
  } catch (const Json::exception&) {
    // out_of_range: a number beyond the range of a double.
    throw RecordingError(what + " is not JSON: it holds a number too large for a double");
  }
  if (too_deep) {
    malformed("top level", "nested deeper than " + std::to_string(kMaxDepth) + " levels");
  }
  return doc;
}

ScreenCaptureAccess read_access(const Json& doc) {
  const auto it = doc.find("screen_capture_access");
  if (it == doc.end()) return ScreenCaptureAccess::unknown;
  if (!it->is_boolean()) expected("screen_capture_access", "true or false", *it);
  return it->get<bool>() ? ScreenCaptureAccess::granted : ScreenCaptureAccess::missing;
}

WindowKeys read_keys(const Json& doc) {
  const auto it = doc.find("window_keys");
  if (it == doc.end()) return WindowKeys::macos;
  if (it->is_string() && *it == "macos") return WindowKeys::macos;
  if (it->is_string() && *it == "windows") return WindowKeys::windows;
  malformed("window_keys", R"(expected "macos" or "windows")");
}

RecordedFrame read_frame(const Json& v, const std::string& where) {
  if (!v.is_object()) expected(where, "a frame object", v);
  if (!v.contains("windows")) malformed(where, "missing key \"windows\"");
  RecordedFrame frame;
  for (const auto& [key, value] : v.items()) {
    std::string at = where + ".";
    at += key;
    if (key == "windows") {
      frame.windows = read_windows(value, at);
    } else if (key == "processes") {
      frame.processes = read_processes(value, at);
    } else if (key == "apps") {
      frame.apps = read_apps(value, at);
    } else if (key == "audio") {
      frame.audio = parse_recorded_audio(value, at);
    } else if (key == "cameras") {
      frame.cameras = parse_recorded_cameras(value, at);
    } else if (key == "camera_plugins") {
      frame.camera_plugins = parse_recorded_camera_plugins(value, at);
    } else if (key == "owners") {
      frame.owners = read_owners(value, at);
    } else if (key == "displays") {
      frame.displays = read_displays(value, at);
    } else {
      malformed(at, "unknown key");
    }
  }
  return frame;
}

}  // namespace

Json recorded_display_json(const RecordedDisplay& d) {
  Json j = Json::object();
  j["id"] = d.raw.id;
  j["active"] = d.raw.active;
  j["builtin"] = d.raw.builtin;
  j["main"] = d.raw.main;
  j["mirror_set"] = d.raw.in_mirror_set;
  j["mirrors"] = d.raw.mirrors;
  j["width"] = d.raw.width;
  j["height"] = d.raw.height;
  j["vendor"] = d.raw.vendor;
  j["model"] = d.raw.model;
  if (d.report) {
    j["report"] = Json::object({{"name", d.report->name},
                                {"connection", d.report->connection},
                                {"virtual", d.report->is_virtual}});
  }
  return j;
}

WindowRecording::WindowRecording(std::vector<RecordedFrame> frames, ScreenCaptureAccess access,
                                 WindowKeys keys)
    : frames_(std::move(frames)), access_(access), keys_(keys) {
  if (frames_.empty()) throw RecordingError("recording frames: no frames");
}

WindowRecording WindowRecording::parse(std::string_view text) { return parse(text, "recording"); }

WindowRecording WindowRecording::parse(std::string_view text, const std::string& what) {
  const Json doc = parse_document(text, what);
  if (!doc.is_object()) expected("top level", "an object with \"frames\"", doc);
  if (!doc.contains("frames")) malformed("top level", "missing key \"frames\"");
  const Json& frames = doc.at("frames");
  if (!frames.is_array()) expected("frames", "an array of frames", frames);
  std::vector<RecordedFrame> out;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    out.push_back(read_frame(frames[i], "frames[" + std::to_string(i) + "]"));
  }
  return WindowRecording(std::move(out), read_access(doc), read_keys(doc));
}

WindowRecording WindowRecording::load(const std::string& path) {
  // A folder opens like a file here, and then reads as nothing at all.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    throw RecordingError("cannot read the recording " + path + ": it is a folder");
  }
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    const int why = errno;
    throw RecordingError("cannot read the recording " + path + ": " +
                         (why != 0 ? std::error_code(why, std::generic_category()).message()
                                   : std::string("unreadable")));
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw RecordingError("cannot read the recording " + path + ": read error");
  return parse(text.str(), "the recording " + path);
}

const RecordedFrame& WindowRecording::advance() {
  if (!started_ || (looping_ && current_ + 1 == frames_.size())) {
    current_ = 0;
    ++round_;
  } else if (current_ + 1 < frames_.size()) {
    ++current_;
  }
  started_ = true;
  return frames_[current_];
}

AppInfo WindowRecording::lookup_app(std::int64_t pid) const {
  const auto& apps = current().apps;
  const auto it = apps.find(pid);
  return it == apps.end() ? AppInfo{} : it->second;
}

RecordedOwner WindowRecording::lookup_owner(std::int64_t pid) const {
  const auto& owners = current().owners;
  const auto it = owners.find(pid);
  return it == owners.end() ? RecordedOwner{} : it->second;
}

}  // namespace velmora
