// velmora-probe record OUT.json [--frames N] [--interval S] [--redact]: writes what this machine's
// window server, running-application registry, process table, audio system and cameras report
// (device and process lists only) and the displays (with the system report on them, read again
// only when they change), as a recording that
// `windows --recording` and `replay` read unchanged. Testers on a Mac send these back.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "commands.h"
#include "platform/main_run_loop.h"
#include "platform/media_devices.h"
#include "windows/inventory.h"
#include "windows/permission.h"
#include "windows/recorder.h"

namespace velmora::probe {
namespace {

int parse_frames(const std::string& text) {
  char* end = nullptr;
  const long n = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || n < 1 || n > 100000) {
    throw UsageError{"--frames: a whole number from 1 to 100000"};
  }
  return static_cast<int>(n);
}

std::chrono::milliseconds parse_interval(const std::string& text) {
  char* end = nullptr;
  const double s = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !(s >= 0.0) || s > 3600.0) {
    throw UsageError{"--interval: seconds from 0 to 3600"};
  }
  return std::chrono::milliseconds(std::llround(s * 1000.0));
}

// Why `path` cannot be written, or "" when it looks writable: asked before the recording starts,
// so that a wrong name does not cost the frames.
std::string output_problem(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::is_directory(path, ec)) return "it is a folder";
  const fs::path parent = fs::path(path).has_parent_path() ? fs::path(path).parent_path() : ".";
  if (!fs::exists(parent, ec)) return "no such folder " + parent.string();
  if (!fs::is_directory(parent, ec)) return parent.string() + " is not a folder";
  const bool exists = fs::exists(path, ec);
  const std::string target = exists ? path : parent.string();
  if (::access(target.c_str(), exists ? W_OK : W_OK | X_OK) != 0) {
    const std::string why = std::error_code(errno, std::generic_category()).message();
    return exists ? why : why + " in the folder " + parent.string();
  }
  return "";
}

// The recording is the command's output: not written is the output failure.
int cannot_write(const std::string& path, const std::string& why) {
  std::fprintf(stderr, "velmora-probe record: cannot write %s: %s\n", path.c_str(), why.c_str());
  return kOutputFailed;
}

}  // namespace

int cmd_record(const Args& args) {
  if (args.empty() || args[0].starts_with("-")) {
    throw UsageError{"the file to write is missing: it comes first, record OUT.json [options]"};
  }
  const std::string& out_path = args[0];
  const Args rest(args.begin() + 1, args.end());
  const ArgReader reader(rest, {.values = {"--frames", "--interval"}, .switches = {"--redact"}});
  const int frames = parse_frames(reader.value("--frames", "1"));
  const std::chrono::milliseconds interval = parse_interval(reader.value("--interval", "1"));
  const bool redact = reader.has("--redact");
  if (const std::string problem = output_problem(out_path); !problem.empty()) {
    return cannot_write(out_path, problem);
  }

  const WindowPlatform platform = live_window_platform();
  // Asked once, before the lists: macOS answers per process and keeps the answer until a restart.
  const ScreenCaptureAccess access = recorded_access(platform);
  std::vector<RecordedFrame> recorded;
  try {
    recorded =
        record_frames(platform, frames, interval, wait_turning_main_run_loop, read_media_snapshot,
                      DisplayRecorder(list_displays, read_display_report));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora-probe record: %s\n", e.what());
    return 1;
  }
  if (redact) redact_recording(recorded);
  const std::string text =
      recording_json(recorded, access, platform.keys)
          .dump(1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  errno = 0;
  std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
  out << text << '\n';
  out.close();
  if (!out) {
    const int why = errno;
    const std::string problem = output_problem(out_path);
    return cannot_write(out_path, why != 0 ? std::error_code(why, std::generic_category()).message()
                                  : !problem.empty() ? problem
                                                     : "write error");
  }
  std::size_t windows = 0;
  for (const RecordedFrame& f : recorded) windows += f.windows.size();
  std::printf("recorded %d frame(s), %zu window entries, Screen Recording access %s%s: %s\n",
              frames, windows, access_text(access), redact ? ", redacted" : "", out_path.c_str());
  return 0;
}

}  // namespace velmora::probe
