// _enum_windows over arbitrary window-information maps, applications and process lists, across
// a few calls that share one sticky set. No window's values may make it fail: its only failure is
// std::runtime_error for a window list that is neither a list nor null. When it answers, the
// answer keeps the inventory's promises and encodes to ASCII JSON that reads back. An input that
// begins with '[' is one window list as JSON text, so that seed cases stay readable
// (corpus/fuzz_enum_windows/*.json): one call, with every owner pid of the list running.
#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <stdexcept>

#include "fuzz_support.h"
#include "reporting/events.h"
#include "windows/inventory.h"

namespace {

using velmora::Json;
using velmora::fuzz::any_value;
using velmora::fuzz::check;

constexpr std::array<const char*, 8> kKeys = {
    "kCGWindowOwnerName", "kCGWindowSharingState", "kCGWindowOwnerPID", "kCGWindowNumber",
    "kCGWindowName",      "kCGWindowBounds",       "kCGWindowLayer",    "kCGWindowAlpha"};
constexpr std::array<const char*, 11> kBoundKeys = {"X",      "x", "Y", "y", "Width", "W",
                                                    "Height", "H", "w", "h", "Z"};
constexpr std::array<const char*, 7> kOwners = {"Tool",          " Tool ", "Dock",    "Spotlight",
                                                "Window Server", "",       "\xC3\xA9"};

std::int64_t small_pid(FuzzedDataProvider& in) { return in.ConsumeIntegralInRange(-1, 8); }

Json number(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
      return in.ConsumeIntegralInRange<std::int64_t>(-3, 8);
    case 1:
      return in.ConsumeIntegral<std::int64_t>();
    case 2:
      return in.ConsumeIntegral<std::uint64_t>();
    default:
      return velmora::fuzz::any_double(in);
  }
}

Json bounds(FuzzedDataProvider& in) {
  Json b = Json::object();
  const int n = in.ConsumeIntegralInRange(0, 5);
  for (int i = 0; i < n; ++i) {
    b[in.PickValueInArray(kBoundKeys)] = in.ConsumeBool() ? number(in) : any_value(in, 1);
  }
  return b;
}

// Mostly the kind the window server gives for each key, sometimes anything at all.
Json value_for(FuzzedDataProvider& in, std::string_view key) {
  if (in.ConsumeIntegralInRange(0, 7) == 0) return any_value(in, 2);
  if (key == "kCGWindowOwnerName") {
    return in.ConsumeBool() ? Json(in.PickValueInArray(kOwners))
                            : Json(in.ConsumeRandomLengthString(16));
  }
  if (key == "kCGWindowName") return in.ConsumeRandomLengthString(32);
  if (key == "kCGWindowOwnerPID") return in.ConsumeBool() ? Json(small_pid(in)) : number(in);
  if (key == "kCGWindowSharingState") return in.ConsumeBool() ? Json(0) : number(in);
  if (key == "kCGWindowBounds") return bounds(in);
  return number(in);
}

Json window_map(FuzzedDataProvider& in) {
  Json w = Json::object();
  const int n = in.ConsumeIntegralInRange(0, 9);
  for (int i = 0; i < n && in.remaining_bytes() > 0; ++i) {
    const std::string key = in.ConsumeIntegralInRange(0, 9) == 0 ? in.ConsumeRandomLengthString(8)
                                                                 : in.PickValueInArray(kKeys);
    w[key] = value_for(in, key);
  }
  return w;
}

Json window_list(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 9)) {
    case 0:
      return nullptr;
    case 1:
      return any_value(in, 2);  // not a list at all
    default: {
      Json list = Json::array();
      const int n = in.ConsumeIntegralInRange(0, 8);
      for (int i = 0; i < n && in.remaining_bytes() > 0; ++i) list.push_back(window_map(in));
      return list;
    }
  }
}

struct World {
  std::vector<Json> lists;  // one per call
  std::vector<std::vector<std::int64_t>> live;
  std::map<std::int64_t, velmora::AppInfo> apps;
  std::set<std::int64_t> failing_lookups;
};

World world_from(FuzzedDataProvider& in) {
  World w;
  for (std::int64_t pid = -1; pid <= 8; ++pid) {
    switch (in.ConsumeIntegralInRange(0, 3)) {
      case 0:
        break;  // no application
      case 1:
        w.failing_lookups.insert(pid);
        break;
      default:
        w.apps[pid] = {in.ConsumeRandomLengthString(12), in.ConsumeRandomLengthString(24), true};
    }
  }
  const int calls = in.ConsumeIntegralInRange(1, 3);
  for (int c = 0; c < calls; ++c) {
    std::vector<std::int64_t> pids;
    const int n = in.ConsumeIntegralInRange(0, 6);
    for (int i = 0; i < n; ++i) pids.push_back(small_pid(in));
    w.live.push_back(std::move(pids));
    w.lists.push_back(window_list(in));
  }
  return w;
}

void check_answer(const std::vector<velmora::WindowRecord>& records,
                  const std::vector<std::int64_t>& live, const std::set<std::int64_t>& sticky) {
  std::set<std::int64_t> pids;
  bool historic_seen = false;
  std::int64_t last_historic = 0;
  for (const auto& r : records) {
    check(r.pid > 0, "a record without a positive pid");
    check(pids.insert(r.pid).second, "two records for one pid");
    const bool historic = r.heuristic == velmora::HEURISTIC_HISTORIC;
    check(historic || r.heuristic == velmora::HEURISTIC_CURRENT, "an unknown heuristic");
    check(!historic || !historic_seen || r.pid > last_historic, "historic records out of order");
    check(historic || !historic_seen, "a current record after a historic one");
    if (historic) {
      check(r.hwnd == 0 && r.rect == std::array<std::int64_t, 4>{} && !r.visible,
            "a historic record with window data");
      check(std::count(live.begin(), live.end(), r.pid) > 0, "a historic record of a dead pid");
      historic_seen = true;
      last_historic = r.pid;
    }
    check(velmora::lower_text(r.exe_short) == r.exe_short, "exe_short not lower-cased");
  }
  for (const auto pid : sticky) {
    check(std::count(live.begin(), live.end(), pid) > 0, "a dead pid left sticky");
  }
  velmora::fuzz::check_encodings(velmora::make_snapshot(3, 4.5, records));
}

World world_from_json(std::string_view text) {
  World w;
  Json list = Json::parse(text, nullptr, false);
  if (list.is_discarded()) list = Json::array();
  std::vector<std::int64_t> pids;
  if (list.is_array()) {
    for (const Json& win : list) {
      if (!win.is_object()) continue;
      const auto it = win.find("kCGWindowOwnerPID");
      if (it != win.end() && it->is_number_integer()) pids.push_back(it->get<std::int64_t>());
    }
  }
  w.live.push_back(std::move(pids));
  w.lists.push_back(std::move(list));
  return w;
}

void run_calls(const World& world, std::set<std::int64_t>& sticky, std::size_t& call,
               const velmora::WindowPlatform& platform) {
  for (call = 0; call < world.lists.size(); ++call) {
    const Json& list = world.lists[call];
    try {
      const auto records = velmora::_enum_windows(platform, sticky);
      check_answer(records, world.live[call], sticky);
    } catch (const std::runtime_error& e) {
      // Only a list that is not a list; one window never ends the call.
      if (list.is_array() || list.is_null()) {
        velmora::fuzz::fail("one window's values ended the call", e.what());
      }
    } catch (const std::exception& e) {
      velmora::fuzz::fail("_enum_windows failed with something other than std::runtime_error",
                          e.what());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const bool as_json = size > 0 && data[0] == '[';
  const World world =
      as_json ? world_from_json(std::string_view(reinterpret_cast<const char*>(data), size))
              : world_from(in);
  std::size_t call = 0;
  velmora::WindowPlatform platform;
  platform.copy_window_list = [&](std::uint32_t) { return world.lists[call]; };
  platform.lookup_app = [&](std::int64_t pid) {
    if (world.failing_lookups.contains(pid)) throw std::runtime_error("registry gone");
    const auto it = world.apps.find(pid);
    return it == world.apps.end() ? velmora::AppInfo{} : it->second;
  };
  platform.list_processes = [&] {
    std::vector<velmora::ProcessEntry> out;
    for (const auto pid : world.live[call]) out.push_back({pid, "p", "/p"});
    return out;
  };

  std::set<std::int64_t> sticky;
  for (std::int64_t pid = 1; pid <= 4 && !as_json; ++pid) {
    if (in.ConsumeBool()) sticky.insert(pid);
  }
  run_calls(world, sticky, call, platform);
  return 0;
}
