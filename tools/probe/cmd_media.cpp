// velmora-probe audio and cameras [--recording FILE]: the audio devices and who reads audio input,
// and the cameras, as the environment watch reads them: of this machine now, or of every frame of
// a recording that holds them. One fact per line, tab-separated, then the members of the event
// the agent would send for them, in its compact encoding.
#include <cstdio>
#include <memory>

#include "commands.h"
#include "environment/media_watch.h"
#include "platform/media_devices.h"
#include "platform/recorded/media_recording.h"
#include "probe_text.h"
#include "reporting/encode.h"

namespace velmora::probe {
namespace {

const char* directions(bool input, bool output) {
  if (input && output) return "input+output";
  if (input) return "input";
  return output ? "output" : "-";
}

void print_audio(const AudioState& audio) {
  for (const AudioDevice& d : audio.devices) {
    std::printf("device\t%s\t%s\t%s%s\n", d.transport.c_str(), directions(d.input, d.output),
                printable(d.name).c_str(), d.default_input ? "\tdefault input" : "");
  }
  if (audio.processes) {
    for (const AudioProcess& p : *audio.processes) {
      if (!p.running_input) continue;
      const AudioOwner owner = resolve_audio_owner(p);
      std::printf("input\t%lld\t%s\t%s\t%s\t%lld\n", static_cast<long long>(p.pid),
                  printable(owner.process).c_str(), printable(p.bundle_id).c_str(),
                  printable(owner.app).c_str(), static_cast<long long>(owner.app_pid));
    }
  } else {
    std::printf("input\tnot listed by this system\n");
  }
  std::printf("event\t%s\n", encode_compact(audio_devices_members(audio)).c_str());
}

void print_cameras(const MediaSnapshot& media) {
  const std::vector<CameraDevice>& cameras = *media.cameras;
  for (const CameraDevice& c : cameras) {
    std::printf("camera\t%s\t%s\t%s\t%s\t%s\n", c.transport.c_str(),
                c.transport == "built_in" ? "built-in" : "not built-in",
                c.in_use ? "in use" : "idle", printable(c.name).c_str(),
                printable(c.model).c_str());
  }
  if (media.camera_plugins) {
    for (const std::string& name : *media.camera_plugins) {
      std::printf("dal plug-in\t%s\n", printable(name).c_str());
    }
  }
  std::printf("event\t%s\n",
              encode_compact(cameras_members(cameras, media.camera_plugins)).c_str());
}

std::vector<MediaSnapshot> recorded(const std::string& path) {
  try {
    return MediaReplay::of(WindowRecording::load(path));
  } catch (const RecordingError& e) {
    throw UsageError{e.what()};
  }
}

// The live answer, or each frame's ("frame N" before it); 1 when there is nothing to show.
template <typename Fact, typename Print>
int show(const Args& args, const char* command, Fact fact, Print print) {
  const ArgReader reader(args, {.values = {"--recording"}, .switches = {}});
  const std::string path = reader.value("--recording");
  if (path.empty()) {
    const auto live = fact(read_media_snapshot());
    if (!live) {
      std::fprintf(stderr, "velmora-probe %s: this system did not answer\n", command);
      return 1;
    }
    print(*live);
    return 0;
  }
  bool any = false;
  const std::vector<MediaSnapshot> frames = recorded(path);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const auto answer = fact(frames[i]);
    if (!answer) continue;
    any = true;
    std::printf("frame\t%zu\n", i);
    print(*answer);
  }
  if (!any) std::fprintf(stderr, "velmora-probe %s: the recording holds none\n", command);
  return any ? 0 : 1;
}

}  // namespace

int cmd_audio(const Args& args) {
  return show(
      args, "audio", [](const MediaSnapshot& m) { return m.audio; }, print_audio);
}

int cmd_cameras(const Args& args) {
  return show(
      args, "cameras",
      [](const MediaSnapshot& m) { return m.cameras ? std::optional(m) : std::nullopt; },
      print_cameras);
}

}  // namespace velmora::probe
