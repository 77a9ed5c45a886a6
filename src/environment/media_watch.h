#pragma once
// Who listens to the microphone, which audio devices are not hardware, and which cameras run:
// the environment pass's media step, as pure functions of what the platform read.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "platform/media_devices.h"

namespace velmora {

// The application behind a process that reads audio input. Browsers and meeting apps read it in
// helper processes that live inside their bundle and that they start themselves, so a process
// whose executable lies inside an application bundle belongs to that application, and when its
// parent runs from the same bundle, the parent is the application's process.
struct AudioOwner {
  std::string process;  // the process's own name: its executable's file name, else its bundle id
  std::string app;      // the outermost application bundle's name; the process's name outside one
  std::int64_t app_pid = 0;
  bool operator==(const AudioOwner&) const = default;
};
AudioOwner resolve_audio_owner(const AudioProcess& p);

// What the media step remembers between passes.
struct MediaWatchState {
  std::map<std::int64_t, Json> listening;  // pid -> the "AUDIO_INPUT_START" event sent for it
  std::optional<Json> last_devices;        // members of the last "AUDIO_DEVICES" sent
  std::optional<Json> last_cameras;        // members of the last "CAMERAS" sent
};

// The events of one pass, in order: "AUDIO_DEVICES" when its facts differ from the last sent
// (always in the first pass that reads them), "AUDIO_INPUT_START" for each process that began
// reading input, "AUDIO_INPUT_STOP" for each that ended (a copy of its start with a new "ts"),
// then "CAMERAS" (with the installed camera plug-ins) when they differ from the last sent. A fact
// that could not be read this pass changes nothing: no event, and nothing is taken as stopped.
std::vector<Json> media_events(MediaWatchState& state, const MediaSnapshot& snapshot, double ts);

// The members of the two snapshot events (without "type" and "ts"), for the probe's printout.
Json audio_devices_members(const AudioState& audio);
// "dal_plugins" lists the installed camera plug-ins of the old kind, whose cameras a hardened
// agent does not see (library validation keeps them out of its process); "dal_plugins_known" is
// false where they were not read.
Json cameras_members(const std::vector<CameraDevice>& cameras,
                     const std::optional<std::vector<std::string>>& plugins);

}  // namespace velmora
