// GetSystemMetrics(SM_REMOTESESSION): nonzero when the calling process belongs to a Remote Desktop
// Services client session, 0 at the console (learn.microsoft.com/windows/win32/api/winuser/
// nf-winuser-getsystemmetrics). The call has no failure value: 0 also stands for "cannot tell".
#include <windows.h>

#include "platform/remote_session.h"

namespace velmora {

bool is_remote_session() { return GetSystemMetrics(SM_REMOTESESSION) != 0; }

}  // namespace velmora
