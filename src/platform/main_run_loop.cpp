#include "platform/main_run_loop.h"

#include <thread>

#ifdef __APPLE__
#include <CoreFoundation/CoreFoundation.h>
#include <pthread.h>
#endif

namespace velmora {

void wait_turning_main_run_loop(std::chrono::milliseconds d) {
#ifdef __APPLE__
  if (pthread_main_np() != 0) {
    const auto deadline = std::chrono::steady_clock::now() + d;
    for (;;) {
      const auto left = deadline - std::chrono::steady_clock::now();
      if (left <= std::chrono::steady_clock::duration::zero()) return;
      // Returns after each source it handled, at the deadline, or at once when the mode has no
      // sources or timers (kCFRunLoopRunFinished), in which case the rest is slept.
      const auto result = CFRunLoopRunInMode(kCFRunLoopDefaultMode,
                                             std::chrono::duration<double>(left).count(), true);
      if (result == kCFRunLoopRunFinished || result == kCFRunLoopRunStopped) {
        std::this_thread::sleep_until(deadline);
        return;
      }
    }
  }
#endif
  std::this_thread::sleep_for(d);
}

}  // namespace velmora
