// sysctlbyname in-process: no `sysctl` command is started.
#include <sys/sysctl.h>
#include <sys/types.h>

#include <cstring>

#include "platform/sysctl.h"

namespace velmora {

std::optional<std::int64_t> read_sysctl_int(const char* name) {
  // Variables such as kern.hv_vmm_present are 32-bit ints, others 64-bit: ask with room for
  // the larger and read what the kernel says it wrote.
  std::int64_t value64 = 0;
  std::size_t size = sizeof value64;
  if (::sysctlbyname(name, &value64, &size, nullptr, 0) != 0) return std::nullopt;  // errno set
  if (size == sizeof(std::int32_t)) {
    std::int32_t value32 = 0;
    std::memcpy(&value32, &value64, sizeof value32);
    return value32;
  }
  if (size == sizeof value64) return value64;
  return std::nullopt;
}

}  // namespace velmora
