// Audio devices and cameras are not read on Windows yet: both lists read as unavailable.
#include "platform/media_devices.h"

namespace velmora {

std::optional<AudioState> read_audio_state() { return std::nullopt; }

std::optional<std::vector<CameraDevice>> read_cameras() { return std::nullopt; }

}  // namespace velmora
