// Windows has no App Nap for a desktop program: the holder holds nothing.
#include "platform/user_activity.h"

namespace velmora {

ActivityHold begin_user_activity(const std::string& /*reason*/) { return std::make_shared<int>(0); }

}  // namespace velmora
