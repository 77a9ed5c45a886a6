// The inventory over Windows' window facts: the display affinity decides, not a sharing state.
#include <algorithm>
#include <map>
#include <mutex>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "base/text.h"
#include "windows/inventory.h"

namespace velmora {
namespace {

// Extended window styles (GetWindowLongPtrW with GWL_EXSTYLE).
constexpr std::int64_t kExTopmost = 0x00000008;     // WS_EX_TOPMOST
constexpr std::int64_t kExToolWindow = 0x00000080;  // WS_EX_TOOLWINDOW
constexpr std::int64_t kExLayered = 0x00080000;     // WS_EX_LAYERED

[[noreturn]] void wrong_kind(std::string_view key, const Json& value, std::string_view expected) {
  throw std::runtime_error("window value " + std::string(key) + " is " + value.type_name() +
                           ", expected " + std::string(expected));
}

// One Windows window map, read strictly: absent and null read as the default, any other kind
// than the expected one ends the call.
class AffinityWindow {
 public:
  explicit AffinityWindow(const Json& win) : win_(win) {}

  std::int64_t integer(const char* key) const {
    const auto it = win_.find(key);
    if (it == win_.end() || it->is_null()) return 0;
    if (it->is_number_integer()) return it->get<std::int64_t>();
    if (it->is_number_unsigned()) wrong_kind(key, *it, "a 64-bit integer");
    wrong_kind(key, *it, "an integer");
  }

  std::string text(const char* key) const {
    const auto it = win_.find(key);
    if (it == win_.end() || it->is_null()) return "";
    if (!it->is_string()) wrong_kind(key, *it, "text");
    return std::string(trim_ws(it->get<std::string>()));
  }

  bool flag(const char* key) const {
    const auto it = win_.find(key);
    if (it == win_.end() || it->is_null()) return false;
    if (!it->is_boolean()) wrong_kind(key, *it, "true or false");
    return it->get<bool>();
  }

  // The layered window's constant alpha, 0 to 255; absent: fully opaque.
  double alpha() const {
    const auto it = win_.find("alpha");
    if (it == win_.end() || it->is_null()) return 1.0;
    if (!it->is_number_integer() || it->get<std::int64_t>() < 0 || it->get<std::int64_t>() > 255) {
      wrong_kind("alpha", *it, "an integer from 0 to 255");
    }
    return static_cast<double>(it->get<std::int64_t>()) / 255.0;
  }

  std::array<std::int64_t, 4> rect() const {
    const auto it = win_.find("rect");
    std::array<std::int64_t, 4> r{};
    if (it == win_.end() || it->is_null()) return r;
    if (!it->is_array() || it->size() != 4) wrong_kind("rect", *it, "[left, top, right, bottom]");
    for (std::size_t i = 0; i < 4; ++i) {
      if (!(*it)[i].is_number_integer()) wrong_kind("rect", (*it)[i], "an integer");
      r[i] = (*it)[i].get<std::int64_t>();
    }
    return r;
  }

 private:
  const Json& win_;
};

const char* current_heuristic(std::int64_t wda) {
  return wda == kWdaMonitor ? HEURISTIC_WDA_MONITOR : HEURISTIC_WDA_EXCLUDE;
}

const char* historic_heuristic(std::int64_t wda) {
  return wda == kWdaMonitor ? HEURISTIC_HISTORIC_WDA_MONITOR : HEURISTIC_HISTORIC_WDA_EXCLUDE;
}

// The affinity each sticky pid's window had when last seen. It lives as long as the program, as
// the sticky set does, and is pruned with it; a mutex, since the probe and tests may call from
// more than one thread.
class LastAffinities {
 public:
  void set(std::int64_t pid, std::int64_t wda) {
    const std::lock_guard lock(mutex_);
    last_[pid] = wda;
  }
  std::int64_t get(std::int64_t pid) {
    const std::lock_guard lock(mutex_);
    const auto it = last_.find(pid);
    return it == last_.end() ? kWdaExcludeFromCapture : it->second;
  }
  void forget(std::int64_t pid) {
    const std::lock_guard lock(mutex_);
    last_.erase(pid);
  }

 private:
  std::mutex mutex_;
  std::map<std::int64_t, std::int64_t> last_;
};

LastAffinities& last_affinities() {
  static LastAffinities kept;
  return kept;
}

// The file name of a Windows path, whichever system replays it: "\\" and "/" both separate.
std::string_view file_name(std::string_view path) {
  const std::size_t sep = path.find_last_of("\\/");
  return sep == std::string_view::npos ? path : path.substr(sep + 1);
}

struct ProcessFacts {
  std::string name;
  std::string exe;
};

std::string exe_short_of(const std::string& exe, const std::string& name) {
  if (!exe.empty()) return lower_text(file_name(exe));
  if (!name.empty()) return lower_text(name);
  return "unknown";
}

// The process table of one call, read at most once, as pid -> (name, path).
class ProcessTable {
 public:
  explicit ProcessTable(const ProcessLister& list) : list_(list) {}

  bool contains(std::int64_t pid) { return read().contains(pid); }

  ProcessFacts facts(std::int64_t pid) {
    const auto& t = read();
    const auto it = t.find(pid);
    return it == t.end() ? ProcessFacts{} : it->second;
  }

 private:
  const std::unordered_map<std::int64_t, ProcessFacts>& read() {
    if (!table_) {
      table_.emplace();
      for (const ProcessEntry& p : list_()) table_->try_emplace(p.pid, ProcessFacts{p.name, p.exe});
    }
    return *table_;
  }

  const ProcessLister& list_;
  std::optional<std::unordered_map<std::int64_t, ProcessFacts>> table_;
};

WindowRecord current_record(const AffinityWindow& w, std::int64_t pid, std::int64_t wda,
                            const ProcessFacts& process) {
  std::string exe = w.text("exe");
  if (exe.empty()) exe = process.exe;
  WindowRecord r;
  r.hwnd = w.integer("hwnd");
  r.pid = pid;
  r.exe = exe;
  r.exe_short = exe_short_of(exe, process.name);
  r.class_name = w.text("class");
  r.title = w.text("title");
  if (r.title.empty()) r.title = !exe.empty() ? std::string(file_name(exe)) : r.class_name;
  r.rect = w.rect();
  r.visible = w.flag("visible");
  r.exstyle = w.integer("exstyle");
  r.style = w.integer("style");
  r.topmost = (r.exstyle & kExTopmost) != 0;
  r.layered = (r.exstyle & kExLayered) != 0;
  r.toolwindow = (r.exstyle & kExToolWindow) != 0;
  r.wda = wda;
  r.alpha = w.alpha();
  r.heuristic = current_heuristic(wda);
  return r;
}

WindowRecord historic_record(std::int64_t pid, const ProcessFacts& process) {
  WindowRecord r;
  r.pid = pid;
  r.exe = process.exe;
  r.exe_short = exe_short_of(process.exe, process.name);
  r.class_name = !process.name.empty() ? process.name : "UNKNOWN";
  r.title = r.exe_short != "unknown" ? r.exe_short : "pid:" + std::to_string(pid);
  r.heuristic = historic_heuristic(last_affinities().get(pid));
  return r;
}

}  // namespace

std::vector<WindowRecord> _enum_affinity_windows(const WindowPlatform& platform,
                                                 std::set<std::int64_t>& sticky_pids) {
  const std::vector<Json> windows = _get_all_windows(platform);
  ProcessTable processes(platform.list_processes);
  std::vector<WindowRecord> records;
  std::unordered_set<std::int64_t> has_record;
  for (const Json& win : windows) {
    const AffinityWindow w(win);
    const std::int64_t wda = w.integer("wda");
    if (wda != kWdaExcludeFromCapture && wda != kWdaMonitor) continue;
    const std::int64_t pid = w.integer("pid");
    if (pid <= 0 || pid == platform.own_pid) continue;
    sticky_pids.insert(pid);
    last_affinities().set(pid, wda);
    if (has_record.insert(pid).second) {
      records.push_back(current_record(w, pid, wda, processes.facts(pid)));
    }
  }

  // The process table is read only to prune sticky pids; with none there is nothing to prune.
  if (sticky_pids.empty()) return records;
  const std::vector<std::int64_t> sticky(sticky_pids.begin(), sticky_pids.end());
  for (const std::int64_t pid : sticky) {
    if (!processes.contains(pid)) {
      sticky_pids.erase(pid);
      last_affinities().forget(pid);
    } else if (!has_record.contains(pid)) {
      records.push_back(historic_record(pid, processes.facts(pid)));
    }
  }
  return records;
}

}  // namespace velmora
