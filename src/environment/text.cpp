#include "environment/text.h"

#include "base/text.h"

namespace velmora {

std::string _norm(std::string_view s) { return lower_text(trim_ws(s)); }

std::string display_name_from_exe(std::string_view exe, std::string_view fallback) {
  const std::string_view path = trim_ws(exe);
  std::size_t pos = 0;
  while (!path.empty()) {
    const std::size_t slash = path.find('/', pos);
    const std::string_view part =
        path.substr(pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos);
    if (part.ends_with(".app")) {
      const std::string_view bundle = trim_ws(part.substr(0, part.size() - 4));
      if (!bundle.empty()) return std::string(bundle);
    }
    if (slash == std::string_view::npos) break;
    pos = slash + 1;
  }
  std::string_view last = last_path_component(path);
  last = last.substr(0, last.find('.'));
  return std::string(last.empty() ? fallback : last);
}

}  // namespace velmora
