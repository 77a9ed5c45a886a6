#pragma once
// The guest probe's command lines, for fakes that answer them.
#include <string>

namespace velmora::testing {

inline const std::string kCpuBrandLine = "sysctl -n machdep.cpu.brand_string";
inline const std::string kHwModelLine = "sysctl -n hw.model";
inline const std::string kIoregLine = "ioreg -l";
inline const std::string kProfilerLine = "system_profiler SPHardwareDataType";

}  // namespace velmora::testing
