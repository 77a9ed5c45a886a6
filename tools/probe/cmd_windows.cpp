// velmora-probe windows [--recording FILE]: the capture-excluded window inventory, one line per
// inventory call, each the compact encoding of its array of records.
#include <cstdio>
#include <memory>
#include <set>
#include <stdexcept>

#include "commands.h"
#include "platform/recorded/window_recording.h"
#include "reporting/encode.h"
#include "windows/inventory.h"
#include "windows/recorded_platform.h"

namespace velmora::probe {
namespace {

void print_records(const std::vector<WindowRecord>& records) {
  Json list = Json::array();
  for (const auto& r : records) list.push_back(to_json(r));
  std::printf("%s\n", encode_compact(list).c_str());
  std::fflush(stdout);
}

// Every frame once, with one sticky set across them, as a monitor loop would see them.
int run_recording(const std::string& path) {
  std::shared_ptr<WindowRecording> recording;
  try {
    recording = std::make_shared<WindowRecording>(WindowRecording::load(path));
  } catch (const RecordingError& e) {
    throw UsageError{e.what()};
  }
  const WindowPlatform platform = recorded_window_platform(recording);
  std::set<std::int64_t> sticky;
  for (std::size_t frame = 0; frame < recording->frame_count(); ++frame) {
    try {
      print_records(_enum_windows(platform, sticky));
    } catch (const std::exception& e) {
      throw UsageError{"frame " + std::to_string(frame) + ": " + e.what()};
    }
  }
  return 0;
}

}  // namespace

int cmd_windows(const Args& args) {
  const ArgReader reader(args, {.values = {"--recording"}, .switches = {}});
  const std::string recording = reader.value("--recording");
  if (!recording.empty()) return run_recording(recording);
  std::set<std::int64_t> sticky;
  try {
    print_records(_enum_windows(live_window_platform(), sticky));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora-probe windows: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace velmora::probe
