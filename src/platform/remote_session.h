#pragma once
/// @file Whether the desktop the agent runs on is driven from another computer.

namespace velmora {

/// True when this process runs in a remote session rather than at the computer's own console
/// (Windows: GetSystemMetrics(SM_REMOTESESSION) is nonzero, a Remote Desktop client session).
/// False where the system has no such notion (macOS's Screen Sharing and Linux's remote desktops
/// share the console and are found as processes). Never throws; safe from any thread.
bool is_remote_session();

}  // namespace velmora
