// The displays of the login session from Core Graphics' display list, and the system report
// (system_profiler) that tells AirPlay, Sidecar and virtual displays apart. None of these asks
// for a permission or prompts.
#include <cstddef>
#include <cstdint>

#include "platform/command.h"
#include "platform/displays.h"

#include <CoreGraphics/CoreGraphics.h>

namespace velmora {
namespace {

// More than any Mac drives; a longer list is cut here rather than grown without bound.
constexpr std::uint32_t kMaxDisplays = 64;

RawDisplay read_display(CGDirectDisplayID id) {
  RawDisplay d;
  d.id = id;
  d.active = CGDisplayIsActive(id) != 0;
  d.builtin = CGDisplayIsBuiltin(id) != 0;
  d.main = CGDisplayIsMain(id) != 0;
  d.in_mirror_set = CGDisplayIsInMirrorSet(id) != 0;
  // kCGNullDirectDisplay (0) for the primary of a mirror set and for a display outside one.
  d.mirrors = CGDisplayMirrorsDisplay(id);
  d.width = static_cast<std::int64_t>(CGDisplayPixelsWide(id));
  d.height = static_cast<std::int64_t>(CGDisplayPixelsHigh(id));
  // kDisplayVendorIDUnknown / kDisplayProductIDGeneric when I/O Kit can't identify the monitor,
  // 0xFFFFFFFF when no monitor belongs to the display: kept as given, judged above the seam.
  d.vendor = CGDisplayVendorNumber(id);
  d.model = CGDisplayModelNumber(id);
  return d;
}

}  // namespace

std::optional<std::vector<RawDisplay>> list_displays() {
  // Online: active, asleep, or hidden in a hardware mirror set; a display asleep is still there.
  CGDirectDisplayID ids[kMaxDisplays] = {};
  std::uint32_t count = 0;
  if (CGGetOnlineDisplayList(kMaxDisplays, ids, &count) != kCGErrorSuccess) return std::nullopt;
  if (count > kMaxDisplays) count = kMaxDisplays;
  std::vector<RawDisplay> out;
  out.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) out.push_back(read_display(ids[i]));
  return out;
}

std::vector<DisplayReportEntry> read_display_report() {
  // By absolute path and without a shell: the search path is the user's to change.
  const CommandResult r = run_command({"/usr/sbin/system_profiler", "SPDisplaysDataType", "-json"});
  if (!r.started || r.exit_status != 0) return {};
  return parse_display_report(r.output);
}

}  // namespace velmora
