#include "extension_types.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>

namespace velmora::devserver {
namespace {

using nlohmann::ordered_json;
using namespace std::string_view_literals;

// WINDOW_OWNER: who owns a process's capture-excluded windows, after each "NEW".
constexpr std::array kSignature = {"team"sv, "signed"sv, "adhoc"sv, "unsigned"sv, "unknown"sv};
constexpr std::array kPolicy = {"regular"sv, "accessory"sv, "prohibited"sv, "unknown"sv};
constexpr std::array kWindowOwner = {
    MemberRule{"pid", Kind::integer},
    MemberRule{"exe", Kind::text},
    MemberRule{"signature", Kind::text, kSignature},
    MemberRule{"team_id", Kind::text},
    MemberRule{"signing_id", Kind::text},
    MemberRule{"bundle_id", Kind::text},
    MemberRule{"activation_policy", Kind::text, kPolicy},
    MemberRule{"on_screen", Kind::boolean},
    MemberRule{"above_normal", Kind::boolean},
    MemberRule{"translucent", Kind::boolean},
};

// SCREEN_RECORDING: the system's answer, at the start of a session and on each change.
constexpr std::array kScreenRecording = {
    MemberRule{"granted", Kind::boolean},
};

// AUDIO_INPUT_START / AUDIO_INPUT_STOP: a process that began or ended reading audio input, with
// the application that owns it (a stop repeats its start's members).
constexpr std::array kAudioInput = {
    MemberRule{"pid", Kind::integer},     MemberRule{"process", Kind::text},
    MemberRule{"bundle_id", Kind::text},  MemberRule{"app", Kind::text},
    MemberRule{"app_pid", Kind::integer},
};

// AUDIO_DEVICES: the audio devices that are not hardware, and the default input.
constexpr std::array kTransport = {
    "built_in"sv, "usb"sv,       "bluetooth"sv,      "bluetooth_le"sv,
    "pci"sv,      "firewire"sv,  "hdmi"sv,           "displayport"sv,
    "airplay"sv,  "avb"sv,       "thunderbolt"sv,    "continuity"sv,
    "virtual"sv,  "aggregate"sv, "auto_aggregate"sv, "unknown"sv,
};
constexpr std::array kNonHardware = {"virtual"sv, "aggregate"sv, "auto_aggregate"sv};
constexpr std::array kDefaultTransport = {
    ""sv,
    "built_in"sv,
    "usb"sv,
    "bluetooth"sv,
    "bluetooth_le"sv,
    "pci"sv,
    "firewire"sv,
    "hdmi"sv,
    "displayport"sv,
    "airplay"sv,
    "avb"sv,
    "thunderbolt"sv,
    "continuity"sv,
    "virtual"sv,
    "aggregate"sv,
    "auto_aggregate"sv,
    "unknown"sv,
};
constexpr std::array kAudioDevice = {
    MemberRule{"name", Kind::text},
    MemberRule{"transport", Kind::text, kNonHardware},
    MemberRule{"input", Kind::boolean},
    MemberRule{"output", Kind::boolean},
};
constexpr std::array kAudioDevices = {
    MemberRule{"devices", Kind::objects, {}, kAudioDevice.data(), kAudioDevice.size()},
    MemberRule{"default_input", Kind::text},
    MemberRule{"default_input_transport", Kind::text, kDefaultTransport},
    MemberRule{"default_input_virtual", Kind::boolean},
    MemberRule{"input_processes_known", Kind::boolean},
};

// CAMERAS: every camera, built-in or not, and whether each runs.
constexpr std::array kCamera = {
    MemberRule{"name", Kind::text},
    MemberRule{"model", Kind::text},
    MemberRule{"transport", Kind::text, kTransport},
    MemberRule{"builtin", Kind::boolean},
    MemberRule{"in_use", Kind::boolean},
};
constexpr std::array kCameras = {
    MemberRule{"cameras", Kind::objects, {}, kCamera.data(), kCamera.size()},
    MemberRule{"dal_plugins", Kind::texts},
    MemberRule{"dal_plugins_known", Kind::boolean},
};

// DISPLAYS: the displays of the login session, at the start and after each settled change.
constexpr std::array kDisplayKind = {"built-in"sv, "external"sv, "airplay"sv, "sidecar"sv,
                                     "virtual"sv};
constexpr std::array kDisplay = {
    MemberRule{"id", Kind::integer},
    MemberRule{"name", Kind::text},
    MemberRule{"kind", Kind::text, kDisplayKind},
    MemberRule{"builtin", Kind::boolean},
    MemberRule{"main", Kind::boolean},
    MemberRule{"mirror", Kind::boolean},
    MemberRule{"active", Kind::boolean},
    MemberRule{"width", Kind::integer},
    MemberRule{"height", Kind::integer},
};
constexpr std::array kDisplays = {
    MemberRule{"displays", Kind::objects, {}, kDisplay.data(), kDisplay.size()},
};

// SNAPSHOT_PARTIAL: the snapshot "snapshot_seq" was cut to the agent's byte budget: it lists
// "listed" records and left "left_out" out.
constexpr std::array kSnapshotPartial = {
    MemberRule{"snapshot_seq", Kind::integer},
    MemberRule{"listed", Kind::integer},
    MemberRule{"left_out", Kind::integer},
};

// WATCH_STALLED / WATCH_RECOVERED: a worker loop of the session stopped finishing its passes,
// and the first pass after that (with how long it was overdue).
constexpr std::array kWatchName = {"windows"sv, "environment"sv};
constexpr std::array kWatchStalled = {
    MemberRule{"watch", Kind::text, kWatchName},
};
constexpr std::array kWatchRecovered = {
    MemberRule{"watch", Kind::text, kWatchName},
    MemberRule{"stalled_sec", Kind::number},
};

// OUTBOX_DROPPED: how many extension findings the environment loop dropped while the service was
// out of reach, and how many findings it set aside because the service refused them for good,
// since it last said so ("refused" came later: an agent of the first form sends "dropped" only).
constexpr std::array kOutboxDropped = {
    MemberRule{"dropped", Kind::integer},
    MemberRule{"refused", Kind::integer},
};

constexpr std::array kTypes = {
    ExtensionType{"WINDOW_OWNER", kWindowOwner},
    ExtensionType{"SCREEN_RECORDING", kScreenRecording},
    ExtensionType{"AUDIO_INPUT_START", kAudioInput},
    ExtensionType{"AUDIO_INPUT_STOP", kAudioInput},
    ExtensionType{"AUDIO_DEVICES", kAudioDevices},
    ExtensionType{"CAMERAS", kCameras},
    ExtensionType{"DISPLAYS", kDisplays},
    ExtensionType{"WATCH_STALLED", kWatchStalled},
    ExtensionType{"WATCH_RECOVERED", kWatchRecovered},
    ExtensionType{"SNAPSHOT_PARTIAL", kSnapshotPartial},
    ExtensionType{"OUTBOX_DROPPED", kOutboxDropped, 1},
};

std::optional<std::string> check_members(const ordered_json& object,
                                         std::span<const MemberRule> rules, std::size_t skip,
                                         const std::string& where, std::size_t newer = 0);

std::optional<std::string> check_text(const ordered_json& value, const MemberRule& rule,
                                      const std::string& name) {
  if (!value.is_string()) return name + " must be text";
  if (rule.one_of.empty()) return std::nullopt;
  if (std::ranges::find(rule.one_of, value.get<std::string>()) != rule.one_of.end()) {
    return std::nullopt;
  }
  return name + " has an unknown value";
}

std::optional<std::string> check_array(const ordered_json& value, const MemberRule& rule,
                                       const std::string& name) {
  if (!value.is_array()) return name + " must be an array";
  for (std::size_t i = 0; i < value.size(); ++i) {
    const std::string at = name + "[" + std::to_string(i) + "]";
    if (rule.kind == Kind::texts && !value[i].is_string()) return at + " must be text";
    if (rule.kind != Kind::objects) continue;
    if (!value[i].is_object()) return at + " must be an object";
    if (auto err = check_members(value[i], std::span(rule.items, rule.item_count), 0, at + "."))
      return err;
  }
  return std::nullopt;
}

std::optional<std::string> check_value(const ordered_json& value, const MemberRule& rule,
                                       const std::string& where) {
  const std::string name = where + std::string(rule.name);
  const auto must = [&](bool ok, const char* what) {
    return ok ? std::nullopt : std::optional(name + " must be " + what);
  };
  switch (rule.kind) {
    case Kind::text:
      return check_text(value, rule, name);
    case Kind::integer:
      return must(value.is_number_integer(), "an integer");
    case Kind::number:
      return must(value.is_number_float(), "a number");
    case Kind::boolean:
      return must(value.is_boolean(), "a boolean");
    case Kind::texts:
    case Kind::objects:
      return check_array(value, rule, name);
  }
  return name + " has no rule";
}

// The members after the first `skip` must be exactly `rules`, in order; the last `newer` of them
// may be left out.
std::optional<std::string> check_members(const ordered_json& object,
                                         std::span<const MemberRule> rules, std::size_t skip,
                                         const std::string& where, std::size_t newer) {
  const std::size_t most = skip + rules.size();
  if (object.size() > most || object.size() + newer < most) {
    return where + "members: expected " + std::to_string(most) + ", got " +
           std::to_string(object.size());
  }
  auto it = object.begin();
  std::advance(it, static_cast<std::ptrdiff_t>(skip));
  for (const MemberRule& rule : rules.first(object.size() - skip)) {
    if (it.key() != rule.name) return where + "expected member " + std::string(rule.name);
    if (auto err = check_value(it.value(), rule, where)) return err;
    ++it;
  }
  return std::nullopt;
}

}  // namespace

std::span<const ExtensionType> extension_types() { return kTypes; }

const ExtensionType* find_extension_type(std::string_view type) {
  const auto* const it = std::ranges::find(kTypes, type, &ExtensionType::type);
  return it == kTypes.end() ? nullptr : &*it;
}

std::optional<std::string> check_extension_event(const ordered_json& event,
                                                 const ExtensionType& rule) {
  if (!event.is_object() || event.size() < 2) return "not an extension event";
  auto it = event.begin();
  if (it.key() != "type" || !it.value().is_string() || it.value().get<std::string>() != rule.type) {
    return "\"type\" must come first";
  }
  ++it;
  if (it.key() != "ts" || !it.value().is_number_float()) {
    return R"("ts" must follow "type" as a number)";
  }
  return check_members(event, rule.members, 2, "", rule.newer_members);
}

}  // namespace velmora::devserver
