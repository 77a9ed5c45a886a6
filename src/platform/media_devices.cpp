#include "platform/media_devices.h"

#include <algorithm>
#include <system_error>

#include "base/text.h"

namespace velmora {

std::optional<std::vector<std::string>> list_plugin_bundles(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) {
      return std::vector<std::string>{};
    }
    return std::nullopt;
  }
  std::vector<std::string> names;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() > 7 && lower_text(name).ends_with(".plugin")) names.push_back(name);
  }
  if (ec) return std::nullopt;
  std::ranges::sort(names);
  if (names.size() > kMaxCameraPlugins) names.resize(kMaxCameraPlugins);
  return names;
}

std::optional<std::vector<std::string>> read_camera_plugins() {
#ifdef __APPLE__
  // Where Core Media I/O loads DAL plug-ins from (Apple's CoreMediaIO DAL sample installs there).
  return list_plugin_bundles("/Library/CoreMediaIO/Plug-Ins/DAL");
#else
  return std::nullopt;
#endif
}

MediaSnapshot read_media_snapshot() {
  return MediaSnapshot{read_audio_state(), read_cameras(), read_camera_plugins()};
}

}  // namespace velmora
