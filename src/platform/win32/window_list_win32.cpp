// The top-level windows of the desktop as Windows-keyed window maps (kLiveWindowKeys): one map per
// window from EnumWindows, in its order (top of the Z order first).
//
// Per window: GetWindowThreadProcessId (the owner pid; 0 when the window is gone),
// GetWindowDisplayAffinity (FALSE on failure: "wda" left out), GetClassNameW and GetWindowTextW
// (0 on failure or when empty), GetWindowRect (FALSE on failure: "rect" left out),
// GetWindowLongPtrW with GWL_STYLE and GWL_EXSTYLE (0 on failure), IsWindowVisible, and for a
// layered window GetLayeredWindowAttributes (FALSE on failure or when the window was layered with
// UpdateLayeredWindow: "alpha" left out). The owner's image path comes once per pid from
// process_image_path. Windows has no application registry or Screen Recording permission.
#include <windows.h>

#include <string>
#include <unordered_map>

#include "platform/win32/process_image.h"
#include "platform/win32/wide.h"
#include "platform/window_list.h"

namespace velmora {
namespace {

// The longest class name Windows keeps is 256 characters; titles are read to the length they have.
std::string class_name(HWND hwnd) {
  wchar_t buffer[257];
  const int n = GetClassNameW(hwnd, buffer, 257);
  return n > 0 ? win32::to_utf8(std::wstring_view(buffer, static_cast<std::size_t>(n))) : "";
}

std::string window_title(HWND hwnd) {
  const int len = GetWindowTextLengthW(hwnd);
  if (len <= 0) return "";
  std::wstring buffer(static_cast<std::size_t>(len) + 1, L'\0');
  const int n = GetWindowTextW(hwnd, buffer.data(), len + 1);
  if (n <= 0) return "";
  buffer.resize(static_cast<std::size_t>(n));
  return win32::to_utf8(buffer);
}

struct ListState {
  Json windows = Json::array();
  std::unordered_map<DWORD, Json> images;  // pid -> path or null, read once per list
};

Json window_map(HWND hwnd, ListState& state) {
  Json w = Json::object();
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  w["hwnd"] = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(hwnd));
  w["pid"] = static_cast<std::int64_t>(pid);
  w["class"] = class_name(hwnd);
  w["title"] = window_title(hwnd);
  RECT rect{};
  if (GetWindowRect(hwnd, &rect)) {
    w["rect"] = Json::array(
        {static_cast<std::int64_t>(rect.left), static_cast<std::int64_t>(rect.top),
         static_cast<std::int64_t>(rect.right), static_cast<std::int64_t>(rect.bottom)});
  }
  w["visible"] = IsWindowVisible(hwnd) != FALSE;
  const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
  const LONG_PTR exstyle = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
  w["style"] = static_cast<std::int64_t>(static_cast<std::uint32_t>(style));
  w["exstyle"] = static_cast<std::int64_t>(static_cast<std::uint32_t>(exstyle));
  DWORD affinity = 0;
  if (GetWindowDisplayAffinity(hwnd, &affinity)) w["wda"] = static_cast<std::int64_t>(affinity);
  if ((exstyle & WS_EX_LAYERED) != 0) {
    BYTE alpha = 255;
    DWORD flags = 0;
    if (GetLayeredWindowAttributes(hwnd, nullptr, &alpha, &flags) && (flags & LWA_ALPHA) != 0) {
      w["alpha"] = static_cast<std::int64_t>(alpha);
    }
  }
  auto image = state.images.find(pid);
  if (image == state.images.end()) {
    const std::optional<std::string> path = win32::process_image_path(pid);
    image = state.images.emplace(pid, path ? Json(*path) : Json()).first;
  }
  w["exe"] = image->second;
  return w;
}

BOOL CALLBACK add_window(HWND hwnd, LPARAM param) {
  auto* state = reinterpret_cast<ListState*>(param);
  try {
    state->windows.push_back(window_map(hwnd, *state));
  } catch (...) {
    return FALSE;  // out of memory: the enumeration stops and the list fails
  }
  return TRUE;
}

}  // namespace

Json copy_window_list(std::uint32_t /*option*/) {
  ListState state;
  if (!EnumWindows(add_window, reinterpret_cast<LPARAM>(&state))) {
    throw std::runtime_error("EnumWindows failed (error " + std::to_string(GetLastError()) + ")");
  }
  return std::move(state.windows);
}

AppInfo lookup_running_app(std::int64_t /*pid*/) { return AppInfo{}; }

OwnerApp lookup_owner_app(std::int64_t /*pid*/) { return OwnerApp{}; }

// Windows guards no window list with a permission: there is no answer to give and nothing to ask.
ScreenCaptureAccess screen_capture_access() { return ScreenCaptureAccess::unknown; }

void request_screen_capture_access() {}

}  // namespace velmora
