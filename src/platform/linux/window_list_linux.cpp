// Linux has no window server that marks windows as excluded from screen capture, so there is
// nothing to report: the live window list is empty and no running application is known.
#include "platform/window_list.h"

namespace velmora {

Json copy_window_list(std::uint32_t /*option*/) { return Json::array(); }

AppInfo lookup_running_app(std::int64_t /*pid*/) { return AppInfo{}; }

OwnerApp lookup_owner_app(std::int64_t /*pid*/) { return OwnerApp{}; }

// No permission guards window lists here, so there is no answer to give and nothing to ask for.
ScreenCaptureAccess screen_capture_access() { return ScreenCaptureAccess::unknown; }

void request_screen_capture_access() {}

}  // namespace velmora
