// macOS's Screen Sharing and third-party remote desktops share the console session; they are
// found as processes.
#include "platform/remote_session.h"

namespace velmora {

bool is_remote_session() { return false; }

}  // namespace velmora
