// The macOS variables read through this (kern.hv_vmm_present, machdep.cpu.features) have no Windows
// counterpart; the guest probe reads CPUID and the firmware tables instead.
#include "platform/sysctl.h"

namespace velmora {

std::optional<std::int64_t> read_sysctl_int(const char* /*name*/) { return std::nullopt; }

std::optional<std::string> read_sysctl_text(const char* /*name*/) { return std::nullopt; }

}  // namespace velmora
