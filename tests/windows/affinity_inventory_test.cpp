// The inventory over Windows-keyed recordings: the display affinity decides (WDA_NONE 0 is an
// ordinary window), the agent's own windows never count, and a process stays as a historic record
// while it runs.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "platform/recorded/window_recording.h"
#include "windows/inventory.h"
#include "windows/recorded_platform.h"

namespace velmora {
namespace {

constexpr std::int64_t kOwnPid = 4242;

// A recording of `frames` (JSON texts) with Windows' keys; the agent's pid is kOwnPid.
struct Replay {
  explicit Replay(const std::string& frames)
      : recording(std::make_shared<WindowRecording>(
            WindowRecording::parse(R"({"window_keys": "windows", "frames": [)" + frames + "]}"))),
        platform(recorded_window_platform(recording)) {
    platform.own_pid = kOwnPid;
  }
  std::vector<WindowRecord> next() { return _enum_windows(platform, sticky); }

  std::shared_ptr<WindowRecording> recording;
  WindowPlatform platform;
  std::set<std::int64_t> sticky;
};

std::string window(std::int64_t pid, std::int64_t wda, const std::string& extra = "") {
  return R"({"hwnd": 1001, "pid": )" + std::to_string(pid) + R"(, "wda": )" + std::to_string(wda) +
         R"(, "class": "OverlayWnd", "title": "Notes")" + extra + "}";
}

const char* kProcesses =
    R"("processes": [[700, "Overlay.exe", "C:\\Tools\\Overlay.exe"],
                     [4242, "velmora-agent.exe", "C:\\Velmora\\velmora-agent.exe"]])";

std::string frame(const std::string& windows, const char* processes = kProcesses) {
  return R"({"windows": [)" + windows + "], " + processes + "}";
}

TEST(AffinityInventory, AWindowGainsAndLosesTheAffinityThenItsProcessQuits) {
  Replay r(frame(window(700, kWdaNone)) + "," + frame(window(700, kWdaExcludeFromCapture)) + "," +
           frame(window(700, kWdaNone)) + "," + frame("", R"("processes": [])"));
  EXPECT_TRUE(r.next().empty()) << "WDA_NONE is an ordinary window";

  const std::vector<WindowRecord> now = r.next();
  ASSERT_EQ(now.size(), 1u);
  EXPECT_EQ(now[0].heuristic, "WDA_EXCLUDEFROMCAPTURE");
  EXPECT_EQ(now[0].pid, 700);
  EXPECT_EQ(now[0].hwnd, 1001);
  EXPECT_EQ(now[0].wda, 0x11);
  EXPECT_EQ(now[0].exe, "C:\\Tools\\Overlay.exe");  // from the process table
  EXPECT_EQ(now[0].exe_short, "overlay.exe");
  EXPECT_EQ(now[0].class_name, "OverlayWnd");
  EXPECT_EQ(now[0].title, "Notes");

  const std::vector<WindowRecord> later = r.next();
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later[0].heuristic, "HISTORIC_WDA_EXCLUDEFROMCAPTURE");
  EXPECT_EQ(later[0].hwnd, 0);
  EXPECT_EQ(later[0].wda, 0);
  EXPECT_EQ(later[0].exe_short, "overlay.exe");
  EXPECT_EQ(later[0].class_name, "Overlay.exe");

  EXPECT_TRUE(r.next().empty()) << "the process quit";
  EXPECT_TRUE(r.sticky.empty());
}

TEST(AffinityInventory, MonitorAffinityIsNamedAsSuchAlsoWhenHistoric) {
  Replay r(frame(window(700, kWdaMonitor) + "," + window(700, kWdaExcludeFromCapture)) + "," +
           frame(window(700, kWdaMonitor)) + "," + frame(window(700, kWdaNone)));
  const std::vector<WindowRecord> first = r.next();
  ASSERT_EQ(first.size(), 1u) << "one record per process, from its first such window";
  EXPECT_EQ(first[0].heuristic, "WDA_MONITOR");
  EXPECT_EQ(first[0].wda, 1);
  // The affinity last seen names the historic record.
  EXPECT_EQ(r.next()[0].heuristic, "WDA_MONITOR");
  EXPECT_EQ(r.next()[0].heuristic, "HISTORIC_WDA_MONITOR");
}

TEST(AffinityInventory, TheAgentsOwnWindowIsNeverReported) {
  Replay r(frame(window(kOwnPid, kWdaExcludeFromCapture) + "," + window(0, kWdaMonitor) + "," +
                 window(700, 2)));  // 2: no affinity Windows defines
  EXPECT_TRUE(r.next().empty());
  EXPECT_TRUE(r.sticky.empty());
}

TEST(AffinityInventory, RecordMembersComeFromTheWindow) {
  Replay r(frame(window(700, kWdaExcludeFromCapture,
                        R"(, "title": "  ", "exe": "C:\\Program Files\\Cheat\\CHEAT.EXE",
                           "rect": [-8, 10, 1928, 1090], "visible": true, "style": 349110272,
                           "exstyle": 524424, "alpha": 51)")));
  const std::vector<WindowRecord> got = r.next();
  ASSERT_EQ(got.size(), 1u);
  const WindowRecord& w = got[0];
  EXPECT_EQ(w.exe, "C:\\Program Files\\Cheat\\CHEAT.EXE");  // the window's own path first
  EXPECT_EQ(w.exe_short, "cheat.exe");
  EXPECT_EQ(w.title, "CHEAT.EXE");  // a blank title falls back to the executable's file name
  EXPECT_EQ(w.rect, (std::array<std::int64_t, 4>{-8, 10, 1928, 1090}));
  EXPECT_TRUE(w.visible);
  EXPECT_EQ(w.style, 349110272);
  EXPECT_EQ(w.exstyle, 524424);  // WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST
  EXPECT_TRUE(w.topmost);
  EXPECT_TRUE(w.layered);
  EXPECT_TRUE(w.toolwindow);
  EXPECT_DOUBLE_EQ(w.alpha, 51.0 / 255.0);
  EXPECT_EQ(w.layer, 0);
}

TEST(AffinityInventory, AValueOfTheWrongKindEndsTheCallAndKeepsEarlierStickyPids) {
  Replay r(
      frame(window(700, kWdaExcludeFromCapture) + "," + R"({"pid": 701, "wda": 17, "title": 5})"));
  EXPECT_THROW(r.next(), std::runtime_error);
  EXPECT_EQ(r.sticky, (std::set<std::int64_t>{700, 701}));
}

TEST(AffinityInventory, RecordingsSayWhichKeysTheyCarry) {
  EXPECT_EQ(WindowRecording::parse(R"({"frames": [{"windows": []}]})").window_keys(),
            WindowKeys::macos);
  EXPECT_THROW(WindowRecording::parse(R"({"window_keys": "win", "frames": [{"windows": []}]})"),
               RecordingError);
}

}  // namespace
}  // namespace velmora
