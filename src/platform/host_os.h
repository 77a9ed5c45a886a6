#pragma once
/// @file Which system the agent is built for, where a decision above the seam depends on it.

namespace velmora {

/// Built for Windows: the Windows tool tables apply, and reading a signature never prompts.
inline constexpr bool kWindowsHost =
#if defined(_WIN32)
    true;
#else
    false;
#endif

}  // namespace velmora
