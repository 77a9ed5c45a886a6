// A recording file of any content: WindowRecording::parse accepts it or throws RecordingError,
// nothing else; what it accepts drives the window inventory, whose only failure is
// std::runtime_error, and the records it makes encode to ASCII JSON that reads back.
#include <memory>
#include <set>

#include "fuzz_support.h"
#include "platform/recorded/window_recording.h"
#include "reporting/events.h"
#include "windows/inventory.h"

namespace {

// The recorded window list and applications; a frame without processes has none running, so
// the target never reads the live process table.
velmora::WindowPlatform platform_over(std::shared_ptr<velmora::WindowRecording> rec) {
  velmora::WindowPlatform p;
  p.copy_window_list = [rec](std::uint32_t) { return rec->advance().windows; };
  p.lookup_app = [rec](std::int64_t pid) { return rec->lookup_app(pid); };
  p.list_processes = [rec] {
    std::vector<velmora::ProcessEntry> out;
    for (const auto& raw : rec->current().processes.value_or(std::vector<velmora::RawProcess>{})) {
      out.push_back({raw.pid.value_or(0), raw.name.value_or(""), raw.exe.value_or("")});
    }
    return out;
  };
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::shared_ptr<velmora::WindowRecording> rec;
  try {
    rec = std::make_shared<velmora::WindowRecording>(velmora::WindowRecording::parse(text));
  } catch (const velmora::RecordingError&) {
    return 0;
  } catch (const std::exception& e) {
    velmora::fuzz::fail("the recording reader threw something other than RecordingError", e.what());
  }
  const velmora::WindowPlatform platform = platform_over(rec);
  std::set<std::int64_t> sticky;
  for (std::size_t call = 0; call <= rec->frame_count(); ++call) {
    try {
      const auto records = velmora::_enum_windows(platform, sticky);
      velmora::fuzz::check_encodings(velmora::make_snapshot(1, 2.5, records));
    } catch (const std::runtime_error&) {
      // A window value of an unexpected kind: the inventory's one documented failure.
    }
  }
  return 0;
}
