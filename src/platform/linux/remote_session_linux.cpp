// A Linux desktop shared with VNC or RDP is the console itself; its servers are found as processes.
#include "platform/remote_session.h"

namespace velmora {

bool is_remote_session() { return false; }

}  // namespace velmora
