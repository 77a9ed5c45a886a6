// The system's own window owners are known by where they live, not by the name the window server
// reports: that name is translated on a Mac in another language, and any application can take
// it. Recordings as `velmora-probe record` writes them: the window list, the process table with
// the kernel's executable paths, and the running-application answer for each window owner.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "windows/inventory.h"
#include "windows/recorded_platform.h"

namespace velmora {
namespace {

struct Process {
  std::int64_t pid;
  const char* exe;       // as the process table gives it
  const char* app_path;  // the application's bundle; nullptr: no application
};

// One Mac's processes: the system's own, two ordinary applications, an application that hides a
// window, and three impostors named like system owners.
const std::vector<Process> kMac = {
    {151, "/System/Library/PrivateFrameworks/SkyLight.framework/Versions/A/Resources/WindowServer",
     nullptr},
    {612, "/System/Library/CoreServices/Dock.app/Contents/MacOS/Dock",
     "/System/Library/CoreServices/Dock.app"},
    {640, "/System/Library/CoreServices/ControlCenter.app/Contents/MacOS/ControlCenter",
     "/System/Library/CoreServices/ControlCenter.app"},
    {655, "/System/Library/CoreServices/NotificationCenter.app/Contents/MacOS/NotificationCenter",
     "/System/Library/CoreServices/NotificationCenter.app"},
    {671, "/System/Library/CoreServices/Spotlight.app/Contents/MacOS/Spotlight",
     "/System/Library/CoreServices/Spotlight.app"},
    {901, "/Applications/Safari.app/Contents/MacOS/Safari", "/Applications/Safari.app"},
    {902, "/System/Applications/Utilities/Terminal.app/Contents/MacOS/Terminal",
     "/System/Applications/Utilities/Terminal.app"},
    {903, "/Applications/Answer Overlay.app/Contents/MacOS/Answer Overlay",
     "/Applications/Answer Overlay.app"},
    // A copy of an overlay in the user's own Applications folder, named Dock.
    {950, "/Users/user/Applications/Dock.app/Contents/MacOS/Dock",
     "/Users/user/Applications/Dock.app"},
    // A bare program in /tmp that draws its own windows; no application registry entry.
    {951, "/tmp/Spotlight", nullptr},
    // A program in /tmp whose registry entry claims the system's Dock bundle.
    {952, "/tmp/Dock", "/System/Library/CoreServices/Dock.app"},
};

struct Window {
  std::int64_t pid;
  std::string owner;  // kCGWindowOwnerName: the application's localized name
  int sharing;
  int layer = 0;
};

struct OwnerCase {
  const char* name;
  const char* access;  // "true", "false": the system's answer about Screen Recording
  std::vector<Window> windows;
  std::set<std::int64_t> reported;
};

std::string recording(const OwnerCase& c) {
  Json windows = Json::array();
  Json apps = Json::object();
  int number = 40;
  for (const Window& w : c.windows) {
    windows.push_back({{"kCGWindowAlpha", 1},
                       {"kCGWindowBounds", {{"Height", 24}, {"Width", 1512}, {"X", 0}, {"Y", 0}}},
                       {"kCGWindowIsOnscreen", true},
                       {"kCGWindowLayer", w.layer},
                       {"kCGWindowMemoryUsage", 2176},
                       {"kCGWindowNumber", ++number},
                       {"kCGWindowOwnerName", w.owner},
                       {"kCGWindowOwnerPID", w.pid},
                       {"kCGWindowSharingState", w.sharing},
                       {"kCGWindowStoreType", 1}});
    for (const Process& p : kMac) {
      if (p.pid == w.pid && p.app_path != nullptr)
        apps[std::to_string(p.pid)] = {w.owner, p.app_path};
    }
  }
  Json processes = Json::array();
  for (const Process& p : kMac) {
    const std::string exe = p.exe;
    processes.push_back({p.pid, exe.substr(exe.rfind('/') + 1), exe});
  }
  Json frame = {{"windows", windows}, {"processes", processes}, {"apps", apps}};
  return R"({"screen_capture_access":)" + std::string(c.access) + R"(,"frames":[)" + frame.dump() +
         "]}";
}

class SystemOwners : public ::testing::TestWithParam<OwnerCase> {};

TEST_P(SystemOwners, KnownByWhereTheyLive) {
  const OwnerCase& c = GetParam();
  WindowPlatform platform = recorded_window_platform(
      std::make_shared<WindowRecording>(WindowRecording::parse(recording(c))));
  platform.own_pid = 4242;
  std::set<std::int64_t> sticky;
  std::set<std::int64_t> reported;
  for (const WindowRecord& r : _enum_windows(platform, sticky)) reported.insert(r.pid);
  EXPECT_EQ(reported, c.reported);
}

void PrintTo(const OwnerCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(
    Recordings, SystemOwners,
    ::testing::Values(
        // Polish: Control Center reads 0, as it does without the permission (YellowDot #14).
        OwnerCase{"polish_control_center",
                  "true",
                  {{151, "Window Server", 1, 25},
                   {640, "Centrum sterowania", 0, 25},
                   {612, "Dock", 1, 20},
                   {901, "Safari", 1},
                   {903, "Answer Overlay", 0, 3}},
                  {903}},
        OwnerCase{"british_notification_centre",
                  "true",
                  {{655, "Notification Centre", 0, 23}, {901, "Safari", 1}},
                  {}},
        OwnerCase{"german_notification_and_control_centre",
                  "true",
                  {{655, "Mitteilungszentrale", 0, 23},
                   {640, "Kontrollzentrum", 0, 25},
                   {903, "Answer Overlay", 0, 3}},
                  {903}},
        // The window server itself under a translated name.
        OwnerCase{"window_server_by_its_executable",
                  "true",
                  {{151, "Serwer okien", 0, 25}, {903, "Answer Overlay", 0, 3}},
                  {903}},
        // Without the permission every application reads 0; the Dock's real state must not
        // make the list look trustworthy.
        OwnerCase{"chinese_dock_keeps_the_mask",
                  "false",
                  {{151, "Window Server", 1, 25},
                   {612, "\xE7\xA8\x8B\xE5\xBA\x8F\xE5\x9D\x9E", 1, 20},  // 程序坞
                   {901, "Safari", 0},
                   {902, "\xE7\xBB\x88\xE7\xAB\xAF", 0}},  // 终端
                  {}},
        OwnerCase{"spoofed_dock_in_home_applications",
                  "true",
                  {{612, "Dock", 1, 20}, {950, "Dock", 0, 3}, {901, "Safari", 1}},
                  {950}},
        OwnerCase{"spoofed_spotlight_in_tmp", "true", {{951, "Spotlight", 0, 101}}, {951}},
        // The registry's claim of a system location is checked against the process table.
        OwnerCase{"registry_claims_the_system_dock_for_a_program_in_tmp",
                  "true",
                  {{612, "Dock", 1, 20}, {952, "Dock", 0, 3}},
                  {952}},
        // No location known for a pid (not in the process table, no application): the names
        // decide as before.
        OwnerCase{"unknown_location_keeps_the_owner_names",
                  "true",
                  {{700, "Dock", 0, 20}, {701, "\xE7\xA8\x8B\xE5\xBA\x8F\xE5\x9D\x9E", 0, 20}},
                  {701}}),
    [](const ::testing::TestParamInfo<OwnerCase>& param) { return param.param.name; });

}  // namespace
}  // namespace velmora
