// The live wiring of the Qt window: the lifecycle's real hooks.
#include "app/app.h"

namespace velmora {

AppHooks live_app_hooks(std::shared_ptr<RunState> run_state) {
  AppHooks hooks;
  static_cast<LifecycleHooks&>(hooks) = live_lifecycle_hooks(std::move(run_state));
  return hooks;
}

}  // namespace velmora
