// macOS and Linux: the guest probe reads its own sources (the I/O registry, sysctl); nothing here.
#include "platform/machine_identity.h"

namespace velmora {

MachineIdentity read_machine_identity() { return {}; }

}  // namespace velmora
