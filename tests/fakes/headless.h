#pragma once
// Qt test programs run by hand on a machine without a display: Qt's default platform on Linux
// (xcb) aborts when it cannot reach an X server, so such a run picks the offscreen platform
// itself, as ctest does for every test.
#include <stdlib.h>

namespace velmora::testing {

// Call before the QApplication is made. A platform named in QT_QPA_PLATFORM is left alone.
inline void use_offscreen_without_display() {
#if defined(__linux__)
  const auto unset = [](const char* name) {
    const char* value = ::getenv(name);
    return value == nullptr || *value == '\0';
  };
  if (unset("QT_QPA_PLATFORM") && unset("DISPLAY") && unset("WAYLAND_DISPLAY")) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
#endif
}

}  // namespace velmora::testing
