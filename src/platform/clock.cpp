#include "platform/clock.h"

#if defined(_WIN32)
#include <windows.h>
#endif

#include <chrono>
#include <ctime>
#include <thread>

namespace velmora {
namespace {

double monotonic_seconds() {
#if defined(_WIN32)
  // Windows: the tick count keeps counting while the computer sleeps or hibernates (unlike the
  // unbiased interrupt time); its steps are the system timer's, 10 to 16 ms.
  return static_cast<double>(GetTickCount64()) / 1e3;
#else
  timespec ts{};
#if defined(__APPLE__)
  // macOS: CLOCK_MONOTONIC keeps counting while the computer sleeps.
  clock_gettime(CLOCK_MONOTONIC, &ts);
#else
  // Linux: CLOCK_MONOTONIC stops during suspend; CLOCK_BOOTTIME does not.
  clock_gettime(CLOCK_BOOTTIME, &ts);
#endif
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
#endif
}

}  // namespace

Clock real_clock() {
  Clock c;
  c.wall = [] {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
  };
  c.monotonic = monotonic_seconds;
  c.sleep = [](double s) {
    if (s > 0) std::this_thread::sleep_for(std::chrono::duration<double>(s));
  };
  c.pause = [](const StopEvent& stop, double seconds) { stop.wait_for(seconds); };
  return c;
}

void pause_in_slices(const StopEvent& stop, const Clock& clock, int slices, double slice_sec) {
  if (clock.pause) {
    if (!stop.is_set()) clock.pause(stop, slices * slice_sec);
    return;
  }
  for (int i = 0; i < slices && !stop.is_set(); ++i) clock.sleep(slice_sec);
}

}  // namespace velmora
