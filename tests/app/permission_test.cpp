#include "windows/permission.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace velmora {
namespace {

constexpr std::int64_t OWN_PID = 4242;

Json win(Json fields) { return fields; }

// A foreign window as the window server shows it without the permission: no detail at all.
Json bare(const char* owner, std::int64_t pid = 77) {
  return Json{{"kCGWindowOwnerName", owner},
              {"kCGWindowOwnerPID", pid},
              {"kCGWindowSharingState", 0},
              {"kCGWindowName", ""},
              {"kCGWindowBounds", Json{{"X", 0}, {"Y", 0}, {"Width", 0}, {"Height", 0}}}};
}

struct ProbeCase {
  const char* name;
  std::vector<Json> windows;
  bool expected;
};

TEST(ScreenRecordingProbe, JudgesTheWindowList) {
  const std::vector<ProbeCase> cases = {
      {"empty list", {}, true},
      {"only own, ownerless and system windows",
       {bare("Velmora Agent", OWN_PID), win({{"kCGWindowOwnerPID", 5}}),
        win({{"kCGWindowOwnerName", nullptr}, {"kCGWindowOwnerPID", 5}}), bare("Window Server"),
        bare("Control Center"), bare("Notification Center"), bare("Spotlight"), bare("Dock")},
       true},
      {"bare foreign windows only", {bare("Safari"), bare("Mail", 78)}, false},
      {"one titled window among bare ones",
       {bare("Safari"), win({{"kCGWindowOwnerName", "Mail"}, {"kCGWindowName", "Inbox"}}),
        bare("Notes")},
       true},
      {"all-whitespace title is no detail",
       {win({{"kCGWindowOwnerName", "Safari"}, {"kCGWindowName", " \t "}})},
       false},
      {"a title of no-break spaces is no detail",
       {win({{"kCGWindowOwnerName", "Safari"}, {"kCGWindowName", "\u00a0 \u00a0"}})},
       false},
      {"absent sharing state, width 100 and height 0",
       {win({{"kCGWindowOwnerName", "Safari"},
             {"kCGWindowBounds", Json{{"Width", 100}, {"Height", 0}}}})},
       false},
      {"sharing state 1 and nothing else",
       {win({{"kCGWindowOwnerName", "Safari"}, {"kCGWindowSharingState", 1}})},
       true},
      {"sharing state 0.0 is 0",
       {win({{"kCGWindowOwnerName", "A"}, {"kCGWindowSharingState", 0.0}})},
       false},
      {"null sharing state counts as absent",
       {win({{"kCGWindowOwnerName", "A"}, {"kCGWindowSharingState", nullptr}})},
       false},
      {"width 0.5 truncates to 0",
       {win({{"kCGWindowOwnerName", "A"},
             {"kCGWindowBounds", Json{{"Width", 0.5}, {"Height", 10}}}})},
       false},
      {"positive size is detail",
       {win({{"kCGWindowOwnerName", "A"},
             {"kCGWindowBounds", Json{{"Width", 10.7}, {"Height", 3}}}})},
       true},
      {"W and H stand in for absent Width and Height",
       {win({{"kCGWindowOwnerName", "A"}, {"kCGWindowBounds", Json{{"W", 5}, {"H", 5}}}})},
       true},
      {"a present Width of 0 is not replaced by W",
       {win({{"kCGWindowOwnerName", "A"},
             {"kCGWindowBounds", Json{{"Width", 0}, {"W", 5}, {"Height", 5}}}})},
       false},
      {"lower-case w is no size",
       {win({{"kCGWindowOwnerName", "A"}, {"kCGWindowBounds", Json{{"w", 5}, {"H", 5}}}})},
       false},
      {"owner trimmed before the set check", {bare("  Dock  ")}, true},
      {"owner differing in case is foreign", {bare("dock")}, false},
      {"null pid is 0, not our pid",
       {win({{"kCGWindowOwnerName", "A"}, {"kCGWindowOwnerPID", nullptr}})},
       false},
      {"values of odd kinds read as absent",
       {win({{"kCGWindowOwnerName", "A"},
             {"kCGWindowName", 12},
             {"kCGWindowBounds", "wide"},
             {"kCGWindowOwnerPID", "x"}}),
        Json("not a map"), Json(nullptr)},
       false},
      {"odd owner kinds are no owner",
       {win({{"kCGWindowOwnerName", 3}, {"kCGWindowName", "T"}})},
       true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(probably_has_screen_recording_access([&] { return c.windows; }, OWN_PID), c.expected)
        << c.name;
  }
}

TEST(ScreenRecordingProbe, FailedWindowListMeansPermissionPresent) {
  EXPECT_TRUE(probably_has_screen_recording_access(
      []() -> std::vector<Json> { throw std::runtime_error("window server unavailable"); },
      OWN_PID));
}

struct AnswerCase {
  ScreenCaptureAccess system;
  bool window_list;
  bool granted;
  const char* verdict;
};

TEST(ScreenRecordingAnswer, TheSystemsAnswerOutranksTheWindowList) {
  const std::vector<AnswerCase> cases = {
      {ScreenCaptureAccess::granted, false, true, "granted (from the system)"},
      {ScreenCaptureAccess::granted, true, true, "granted (from the system)"},
      {ScreenCaptureAccess::missing, true, false, "missing (from the system)"},
      {ScreenCaptureAccess::missing, false, false, "missing (from the system)"},
      {ScreenCaptureAccess::unknown, true, true, "probably granted (from the window list)"},
      {ScreenCaptureAccess::unknown, false, false, "probably missing (from the window list)"},
  };
  for (const auto& c : cases) {
    int guesses = 0;
    const ScreenRecordingCheck check = check_screen_recording(
        [&] { return c.system; },
        [&] {
          ++guesses;
          return c.window_list;
        });
    SCOPED_TRACE(c.verdict);
    EXPECT_EQ(guesses, 1) << "both answers are always taken, so both can be shown";
    EXPECT_EQ(check.system, c.system);
    EXPECT_EQ(check.window_list, c.window_list);
    EXPECT_EQ(check.granted(), c.granted);
    EXPECT_EQ(screen_recording_verdict(check), c.verdict);
  }
  const ScreenRecordingCheck failing = check_screen_recording(
      []() -> ScreenCaptureAccess { throw std::runtime_error("no answer"); }, [] { return false; });
  EXPECT_EQ(failing.system, ScreenCaptureAccess::unknown);
  EXPECT_FALSE(failing.granted());
}

struct PaneCase {
  const char* name;
  std::vector<CommandResult> results;  // what each `open` gives, in order
  std::size_t expected_runs;
  bool first_throws;
};

TEST(ScreenRecordingPane, FallsBackOnlyWhenOpenCannotStart) {
  const std::string pane =
      "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture";
  const std::string security = "/System/Library/PreferencePanes/Security.prefPane";
  const std::vector<PaneCase> cases = {
      {"first opens", {{true, 0, ""}}, 1, false},
      {"first exits with failure: no second", {{true, 1, ""}}, 1, false},
      {"first cannot start: second tried", {{false, -1, ""}, {true, 0, ""}}, 2, false},
      {"neither starts: nothing more", {{false, -1, ""}, {false, -1, ""}}, 2, false},
      {"runner throws: treated as not started", {{false, -1, ""}, {true, 0, ""}}, 2, true},
  };
  for (const auto& c : cases) {
    std::vector<std::vector<std::string>> runs;
    open_screen_recording_pane([&](const std::vector<std::string>& argv) {
      runs.push_back(argv);
      if (c.first_throws && runs.size() == 1) throw std::runtime_error("spawn");
      return c.results.at(runs.size() - 1);
    });
    ASSERT_EQ(runs.size(), c.expected_runs) << c.name;
    EXPECT_EQ(runs[0], (std::vector<std::string>{"open", pane})) << c.name;
    if (runs.size() > 1) {
      EXPECT_EQ(runs[1], (std::vector<std::string>{"open", security})) << c.name;
    }
  }
}

}  // namespace
}  // namespace velmora
