// Displays are not read on Windows yet: none are listed, and there is no system report.
#include "platform/displays.h"

namespace velmora {

std::optional<std::vector<RawDisplay>> list_displays() { return std::vector<RawDisplay>{}; }

std::vector<DisplayReportEntry> read_display_report() { return {}; }

}  // namespace velmora
