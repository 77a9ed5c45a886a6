// The window inventory over recorded window lists.
#include "windows/inventory.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "windows/recorded_platform.h"

namespace velmora {
namespace {

struct App {
  std::int64_t pid;
  std::string name;
  std::string path;
};

struct InventoryCase {
  std::string name;
  std::string windows;             // the window list, JSON; a lone map is a list of one
  std::vector<std::int64_t> live;  // running pids
  std::vector<App> apps;           // running applications
  std::set<std::int64_t> sticky_before;
  std::vector<std::string> expect;  // per record, in order: the members that matter, JSON
  std::set<std::int64_t> sticky_after;
  bool throws = false;
};

// One recorded frame holding the case's window list, processes and applications. The processes'
// executable paths are unknown, so only an application's path can say where an owner lives.
WindowPlatform platform_for(const InventoryCase& c) {
  Json processes = Json::array();
  for (auto pid : c.live) processes.push_back({pid, 'p' + std::to_string(pid), nullptr});
  Json apps = Json::object();
  for (const auto& a : c.apps) apps[std::to_string(a.pid)] = {a.name, a.path};
  Json windows = Json::parse(c.windows);
  if (windows.is_object()) windows = Json::array({windows});
  Json frame = {{"windows", windows}, {"processes", processes}, {"apps", apps}};
  Json doc = {{"frames", Json::array({frame})}};
  return recorded_window_platform(
      std::make_shared<WindowRecording>(WindowRecording::parse(doc.dump())));
}

void expect_records(const std::vector<WindowRecord>& got, const std::vector<std::string>& expect) {
  ASSERT_EQ(got.size(), expect.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    const Json actual = to_json(got[i]);
    const Json wanted = Json::parse(expect[i]);
    for (const auto& [key, value] : wanted.items()) {
      // Compare the written form, so 1.0 versus 1 and member kinds count too.
      EXPECT_EQ(actual.at(key).dump(), value.dump()) << "record " << i << " member " << key;
    }
  }
}

// A qualifying window of pid 100 owned by "Tool", with members of `overrides` (a JSON object)
// added or replaced.
std::string tool(const std::string& overrides = "{}") {
  Json w = {
      {"kCGWindowOwnerName", "Tool"}, {"kCGWindowOwnerPID", 100}, {"kCGWindowSharingState", 0}};
  const Json extra = Json::parse(overrides);
  for (const auto& [key, value] : extra.items()) w[key] = value;
  return w.dump();
}

const std::vector<InventoryCase>& cases() {
  static const std::vector<InventoryCase> table = {
      {"owner sets and blank owners are never reported",
       R"([{"kCGWindowOwnerName":"Dock","kCGWindowOwnerPID":1,"kCGWindowSharingState":0},
           {"kCGWindowOwnerName":"Dock","kCGWindowOwnerPID":1,"kCGWindowSharingState":"0"},
           {"kCGWindowOwnerName":" Spotlight ","kCGWindowOwnerPID":2,"kCGWindowSharingState":0},
           {"kCGWindowOwnerName":"Window Server","kCGWindowOwnerPID":3,"kCGWindowSharingState":0},
           {"kCGWindowOwnerName":"Control Center","kCGWindowOwnerPID":4,"kCGWindowSharingState":0},
           {"kCGWindowOwnerName":"Notification Center","kCGWindowOwnerPID":5,
            "kCGWindowSharingState":0},
           {"kCGWindowOwnerName":"   ","kCGWindowOwnerPID":6,"kCGWindowSharingState":0},
           {"kCGWindowOwnerName":null,"kCGWindowOwnerPID":7,"kCGWindowSharingState":0},
           {"kCGWindowOwnerPID":8,"kCGWindowSharingState":0},
           {"kCGWindowOwnerName":"dock","kCGWindowOwnerPID":9,"kCGWindowSharingState":0}])",
       {1, 2, 3, 4, 5, 6, 7, 8, 9},
       {},
       {},
       {R"({"pid":9,"class":"dock"})"},
       {9}},
      {"sharing state 0 and 0.0 qualify; absent, null, 1 and 2 do not",
       R"([{"kCGWindowOwnerName":"A","kCGWindowOwnerPID":1,"kCGWindowSharingState":0},
           {"kCGWindowOwnerName":"B","kCGWindowOwnerPID":2,"kCGWindowSharingState":0.0},
           {"kCGWindowOwnerName":"C","kCGWindowOwnerPID":3},
           {"kCGWindowOwnerName":"D","kCGWindowOwnerPID":4,"kCGWindowSharingState":null},
           {"kCGWindowOwnerName":"E","kCGWindowOwnerPID":5,"kCGWindowSharingState":1},
           {"kCGWindowOwnerName":"F","kCGWindowOwnerPID":6,"kCGWindowSharingState":2}])",
       {1, 2, 3, 4, 5, 6},
       {},
       {},
       {R"({"pid":1,"wda":0})", R"({"pid":2,"wda":0})"},
       {1, 2}},
      {"owner pid absent, 0 or negative: no record and nothing sticky",
       R"([{"kCGWindowOwnerName":"A","kCGWindowSharingState":0},
           {"kCGWindowOwnerName":"B","kCGWindowOwnerPID":0,"kCGWindowSharingState":0},
           {"kCGWindowOwnerName":"C","kCGWindowOwnerPID":-4,"kCGWindowSharingState":0},
           {"kCGWindowOwnerName":"D","kCGWindowOwnerPID":null,"kCGWindowSharingState":0}])",
       {1},
       {},
       {},
       {},
       {}},
      {"full current record; owner and title trimmed, the rest from the window",
       tool(R"({"kCGWindowOwnerName":"  Tool  ","kCGWindowNumber":42,"kCGWindowName":"  Notes ",
              "kCGWindowLayer":-3,"kCGWindowAlpha":0.5,
              "kCGWindowBounds":{"X":1,"Y":2,"Width":30,"Height":40}})"),
       {100},
       {{100, "  Tool App ", "/Applications/Tool App.app"}},
       {},
       {R"({"hwnd":42,"pid":100,"exe":"/Applications/Tool App.app","exe_short":"tool app.app",
            "class":"Tool","title":"Notes","rect":[1,2,31,42],"visible":true,"topmost":false,
            "layered":false,"toolwindow":false,"wda":0,"exstyle":0,"style":0,"layer":-3,
            "alpha":0.5,"heuristic":"NS_SHARING_NONE"})"},
       {100}},
      {"bounds truncated toward zero before the sums",
       tool(R"({"kCGWindowBounds":{"X":10.7,"Y":-3.5,"Width":20.6,"Height":5.9}})"),
       {100},
       {},
       {},
       {R"({"rect":[10,-3,30,2]})"},
       {100}},
      {"bounds fallbacks x, y, W, H",
       tool(R"({"kCGWindowBounds":{"x":5,"y":6,"W":7,"H":8}})"),
       {100},
       {},
       {},
       {R"({"rect":[5,6,12,14]})"},
       {100}},
      {"lower-case w and h are no fallbacks",
       tool(R"({"kCGWindowBounds":{"X":5,"Y":6,"w":7,"h":8}})"),
       {100},
       {},
       {},
       {R"({"rect":[5,6,5,6]})"},
       {100}},
      {"a present zero or null sub-key hides its fallback",
       tool(R"({"kCGWindowBounds":{"X":0,"x":9,"Y":null,"y":9,"Width":3,"Height":4}})"),
       {100},
       {},
       {},
       {R"({"rect":[0,0,3,4]})"},
       {100}},
      {"null bounds read as an empty map",
       tool(R"({"kCGWindowBounds":null})"),
       {100},
       {},
       {},
       {R"({"rect":[0,0,0,0]})"},
       {100}},
      {"alpha absent is 1.0 and visible; 0.001 is not visible; 0 stays 0.0",
       R"([{"kCGWindowOwnerName":"A","kCGWindowOwnerPID":1,"kCGWindowSharingState":0},
           {"kCGWindowOwnerName":"B","kCGWindowOwnerPID":2,"kCGWindowSharingState":0,
            "kCGWindowAlpha":0.001},
           {"kCGWindowOwnerName":"C","kCGWindowOwnerPID":3,"kCGWindowSharingState":0,
            "kCGWindowAlpha":0},
           {"kCGWindowOwnerName":"D","kCGWindowOwnerPID":4,"kCGWindowSharingState":0,
            "kCGWindowAlpha":1}])",
       {1, 2, 3, 4},
       {},
       {},
       {R"({"alpha":1.0,"visible":true})", R"({"alpha":0.001,"visible":false})",
        R"({"alpha":0.0,"visible":false})", R"({"alpha":1.0,"visible":true})"},
       {1, 2, 3, 4}},
      {"title and exe_short chains",
       R"([{"kCGWindowOwnerName":"Own","kCGWindowOwnerPID":1,"kCGWindowSharingState":0,
            "kCGWindowName":"  "},
           {"kCGWindowOwnerName":"Own","kCGWindowOwnerPID":2,"kCGWindowSharingState":0},
           {"kCGWindowOwnerName":"Own Er","kCGWindowOwnerPID":3,"kCGWindowSharingState":0},
           {"kCGWindowOwnerName":"Own","kCGWindowOwnerPID":4,"kCGWindowSharingState":0}])",
       {1, 2, 3, 4},
       {{1, "Zoom Meeting", "/Applications/zoom.us.app"},
        {2, "", "/Applications/Foo.app"},
        {4, "Zoom Meeting", ""}},
       {},
       {R"({"title":"Zoom Meeting","exe_short":"zoom.us.app","class":"Own"})",
        R"({"title":"Foo.app","exe_short":"foo.app","exe":"/Applications/Foo.app"})",
        R"({"title":"Own Er","exe_short":"own er","exe":""})",
        R"({"title":"Zoom Meeting","exe_short":"zoom meeting"})"},
       {1, 2, 3, 4}},
      {"three windows of one process: one record, from the first",
       R"([{"kCGWindowOwnerName":"A","kCGWindowOwnerPID":7,"kCGWindowSharingState":1,
            "kCGWindowNumber":1},
           {"kCGWindowOwnerName":"A","kCGWindowOwnerPID":7,"kCGWindowSharingState":0,
            "kCGWindowNumber":2,"kCGWindowName":"first"},
           {"kCGWindowOwnerName":"A","kCGWindowOwnerPID":7,"kCGWindowSharingState":0,
            "kCGWindowNumber":3,"kCGWindowName":7},
           {"kCGWindowOwnerName":"A","kCGWindowOwnerPID":7,"kCGWindowSharingState":0,
            "kCGWindowNumber":4}])",
       {7},
       {},
       {},
       {R"({"hwnd":2,"title":"first"})"},
       {7}},
      {"historic records: full form, app, owner from any window, nothing known",
       R"([{"kCGWindowOwnerName":"Cur","kCGWindowOwnerPID":50,"kCGWindowSharingState":0},
           {"kCGWindowOwnerName":"  Quiet Tool ","kCGWindowOwnerPID":30,
            "kCGWindowSharingState":1},
           {"kCGWindowOwnerName":"Later","kCGWindowOwnerPID":30,"kCGWindowSharingState":1}])",
       {10, 20, 30, 50},
       {{20, " Recorder ", "/Applications/Rec.app"}},
       {10, 20, 30},
       {R"({"pid":50,"heuristic":"NS_SHARING_NONE"})",
        R"({"hwnd":0,"pid":10,"exe":"","exe_short":"unknown","class":"UNKNOWN","title":"unknown",
            "rect":[0,0,0,0],"visible":false,"topmost":false,"layered":false,
            "toolwindow":false,"wda":0,"exstyle":0,"style":0,"layer":0,"alpha":0.0,
            "heuristic":"HISTORIC_NS_SHARING_NONE"})",
        R"({"pid":20,"exe":"/Applications/Rec.app","exe_short":"rec.app","class":"Recorder",
            "title":"Recorder"})",
        R"({"pid":30,"exe":"","exe_short":"quiet tool","class":"Quiet Tool",
            "title":"quiet tool"})"},
       {10, 20, 30, 50}},
      {"live set: ended sticky pids drop out; a current record survives losing its entry",
       R"([{"kCGWindowOwnerName":"A","kCGWindowOwnerPID":1,"kCGWindowSharingState":0}])",
       {2},
       {},
       {2, 3},
       {R"({"pid":1,"heuristic":"NS_SHARING_NONE"})",
        R"({"pid":2,"heuristic":"HISTORIC_NS_SHARING_NONE"})"},
       {2}},
      {"empty window list: historic records only",
       "[]",
       {4, 5},
       {},
       {4, 9},
       {R"({"pid":4,"heuristic":"HISTORIC_NS_SHARING_NONE"})"},
       {4}},
      {"null window list reads as empty",
       "null",
       {4},
       {},
       {4},
       {R"({"pid":4,"heuristic":"HISTORIC_NS_SHARING_NONE"})"},
       {4}},
      {"empty process list: sticky set emptied, current records only",
       R"([{"kCGWindowOwnerName":"A","kCGWindowOwnerPID":1,"kCGWindowSharingState":0}])",
       {},
       {},
       {5, 6},
       {R"({"pid":1,"heuristic":"NS_SHARING_NONE"})"},
       {}},
      {"a window name of the wrong kind reads as none; the call goes on",
       R"([{"kCGWindowOwnerName":"A","kCGWindowOwnerPID":1,"kCGWindowSharingState":0},
           {"kCGWindowOwnerName":"B","kCGWindowOwnerPID":2,"kCGWindowSharingState":0,
            "kCGWindowName":["x"]},
           {"kCGWindowOwnerName":"C","kCGWindowOwnerPID":3,"kCGWindowSharingState":0}])",
       {1, 2, 3},
       {},
       {9},
       {R"({"pid":1})", R"({"pid":2,"title":"B"})", R"({"pid":3})"},
       {1, 2, 3}},
  };
  return table;
}

TEST(EnumWindows, RecordedCases) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    const WindowPlatform platform = platform_for(c);
    std::set<std::int64_t> sticky = c.sticky_before;
    if (c.throws) {
      EXPECT_THROW(_enum_windows(platform, sticky), std::runtime_error);
    } else {
      expect_records(_enum_windows(platform, sticky), c.expect);
    }
    EXPECT_EQ(sticky, c.sticky_after);
  }
}

// A value that cannot be read as its kind is the candidate's choice, not the platform's fault: it
// reads as that member's neutral value (out of range: the nearest end of the 64-bit range), and
// the window is still reported when the rest qualifies. Before, one such window ended the call and
// with it the session.
TEST(EnumWindows, ValuesOfAnUnexpectedKindReadAsNeutral) {
  constexpr const char* kMax = "9223372036854775807";
  constexpr const char* kMin = "-9223372036854775808";
  const struct {
    std::string window;
    std::string expect;  // "" when the window is not reported
  } cases[] = {
      // Without a name or a location the owner cannot be told from the system's own.
      {R"({"kCGWindowOwnerName":5,"kCGWindowOwnerPID":100,"kCGWindowSharingState":0})", ""},
      {R"({"kCGWindowOwnerName":["A"],"kCGWindowOwnerPID":100,"kCGWindowSharingState":0})", ""},
      // A sharing state that is not a number is no sign of exclusion; a pid that is none, no pid.
      {tool(R"({"kCGWindowSharingState":"0"})"), ""},
      {R"({"kCGWindowOwnerName":"Tool","kCGWindowOwnerPID":"100","kCGWindowSharingState":0})", ""},
      {tool(R"({"kCGWindowSharingState":false})"), R"({"pid":100,"wda":0})"},
      {tool(R"({"kCGWindowName":{"t":"x"}})"), R"({"title":"Tool"})"},
      {tool(R"({"kCGWindowBounds":"10,10,5,5"})"), R"({"rect":[0,0,0,0]})"},
      {tool(R"({"kCGWindowBounds":{"X":"1","Y":2}})"), R"({"rect":[0,2,0,2]})"},
      {tool(R"({"kCGWindowBounds":{"X":9.2e18,"Y":-1e300,"Width":1e300}})"),
       std::string(R"({"rect":[9200000000000000000,)") + kMin + "," + kMax + "," + kMin + "]}"},
      {tool(R"({"kCGWindowBounds":{"X":9223372036854775807,"Width":1,"Height":-5}})"),
       std::string(R"({"rect":[)") + kMax + ",0," + kMax + ",-5]}"},
      {tool(R"({"kCGWindowBounds":{"X":-9223372036854775807,"Width":-9}})"),
       std::string(R"({"rect":[-9223372036854775807,0,)") + kMin + ",0]}"},
      {tool(R"({"kCGWindowLayer":true})"), R"({"layer":0})"},
      {tool(R"({"kCGWindowLayer":-1e300})"), std::string(R"({"layer":)") + kMin + "}"},
      {tool(R"({"kCGWindowNumber":[1]})"), R"({"hwnd":0})"},
      {tool(R"({"kCGWindowNumber":18446744073709551615})"),
       std::string(R"({"hwnd":)") + kMax + "}"},
      {tool(R"({"kCGWindowAlpha":null})"), R"({"alpha":1.0,"visible":true})"},
      {tool(R"({"kCGWindowAlpha":"0"})"), R"({"alpha":1.0})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window);
    // A well-formed window of another process after it: the call reaches it.
    const std::string after =
        R"({"kCGWindowOwnerName":"Next","kCGWindowOwnerPID":200,"kCGWindowSharingState":0})";
    InventoryCase inventory{"", "[" + c.window + "," + after + "]", {100, 200}, {}, {}, {}, {}};
    std::set<std::int64_t> sticky;
    std::vector<std::string> expect;
    if (!c.expect.empty()) expect.push_back(c.expect);
    expect.emplace_back(R"({"pid":200})");
    std::vector<WindowRecord> got;
    ASSERT_NO_THROW(got = _enum_windows(platform_for(inventory), sticky));
    expect_records(got, expect);
  }
}

// An overlay whose owner name is blank (white space of any kind) is known by where it lives: named
// from its bundle or executable, and passed over where that is one of the system's own or not
// known at all. Before, the name test came first and none of these was ever reported.
TEST(EnumWindows, BlankOwnersDecidedByLocation) {
  const auto win = [](const char* owner, int pid) {
    return Json{
        {"kCGWindowOwnerName", owner}, {"kCGWindowOwnerPID", pid}, {"kCGWindowSharingState", 0}};
  };
  const Json frame = {{"windows",
                       {win("", 1), win(" \t", 2), win("\u00a0", 3), win("\u2003\u2003", 4),
                        win("\u3000", 5), win(" ", 6), win(" ", 7)}},
                      {"processes",
                       {{1, "overlay", "/Applications/Overlay.app/Contents/MacOS/Overlay"},
                        {2, "helper", "/usr/local/libexec/ghost-helper"},
                        {3, "p3", nullptr},
                        {4, "p4", nullptr},
                        {5, "p5", nullptr},
                        {6, "Dock", "/System/Library/CoreServices/Dock.app/Contents/MacOS/Dock"},
                        {7, "p7", nullptr}}},
                      {"apps",
                       {{"1", {"Overlay", "/Applications/Overlay.app"}},
                        {"3", {"", "/Applications/Nbsp.app"}},
                        {"4", {"Em", ""}},
                        {"5", {"Ideo", "/Users/c/Ideo.app"}}}}};
  const Json doc = {{"frames", Json::array({frame})}};
  const WindowPlatform platform = recorded_window_platform(
      std::make_shared<WindowRecording>(WindowRecording::parse(doc.dump())));
  std::set<std::int64_t> sticky;
  expect_records(
      _enum_windows(platform, sticky),
      {R"({"pid":1,"exe":"/Applications/Overlay.app","exe_short":"overlay.app","class":"Overlay",
           "title":"Overlay"})",
       R"({"pid":2,"exe":"","exe_short":"ghost-helper","class":"ghost-helper",
           "title":"ghost-helper"})",
       R"({"pid":3,"exe":"/Applications/Nbsp.app","exe_short":"nbsp.app","class":"Nbsp.app",
           "title":"Nbsp.app"})",
       // Pid 4's application has a name but no path, and the process table has no path for it
       // either: nothing says where it lives, so it is not reported.
       R"({"pid":5,"exe":"/Users/c/Ideo.app","exe_short":"ideo.app","class":"Ideo"})"});
  EXPECT_EQ(sticky, (std::set<std::int64_t>{1, 2, 3, 5}));
}

// One recording, one sticky set, across calls.
TEST(EnumWindows, StickySetAcrossCalls) {
  const std::string on = R"({"kCGWindowOwnerName":"A","kCGWindowOwnerPID":5,
                             "kCGWindowSharingState":0,"kCGWindowNumber":9})";
  const std::string off = R"({"kCGWindowOwnerName":"A","kCGWindowOwnerPID":5,
                              "kCGWindowSharingState":1})";
  const std::string live = R"("processes":[[5,"a","/a"]])";
  const std::string ended = R"("processes":[])";
  const auto frame = [](const std::string& w, const std::string& procs) {
    return R"({"windows":[)" + w + "]," + procs + "}";
  };
  const auto rec = std::make_shared<WindowRecording>(WindowRecording::parse(
      R"({"frames":[)" + frame(on, live) + "," + frame(off, live) + "," + frame(on, ended) + "," +
      frame(on, live) + "," + frame(off, live) + "," + frame(off, ended) + "]}"));
  const WindowPlatform platform = recorded_window_platform(rec);
  const std::string current = R"({"pid":5,"hwnd":9,"heuristic":"NS_SHARING_NONE"})";
  const std::string historic = R"({"pid":5,"hwnd":0,"class":"A","alpha":0.0,
                                   "heuristic":"HISTORIC_NS_SHARING_NONE"})";
  std::set<std::int64_t> sticky;

  expect_records(_enum_windows(platform, sticky), {current});
  expect_records(_enum_windows(platform, sticky), {historic});  // exclusion switched off
  expect_records(_enum_windows(platform, sticky), {current});   // missing from the live set
  EXPECT_TRUE(sticky.empty());
  expect_records(_enum_windows(platform, sticky), {current});  // sticky again
  expect_records(_enum_windows(platform, sticky), {historic});
  EXPECT_TRUE(_enum_windows(platform, sticky).empty());  // the process ended
  EXPECT_TRUE(sticky.empty());
  EXPECT_TRUE(_enum_windows(platform, sticky).empty());  // the last frame repeats
}

TEST(GetAllWindows, RepeatsOnceWithOptionZero) {
  std::vector<std::uint32_t> options;
  int failures = 1;
  WindowPlatform p;
  p.copy_window_list = [&](std::uint32_t option) {
    options.push_back(option);
    if (failures-- > 0) throw std::runtime_error("window server busy");
    return Json::parse(R"([{"kCGWindowOwnerName":"A"}])");
  };
  EXPECT_EQ(_get_all_windows(p).size(), 1u);
  EXPECT_EQ(options, (std::vector<std::uint32_t>{0, 0}));

  failures = 2;
  options.clear();
  EXPECT_THROW(_get_all_windows(p), std::runtime_error);
  EXPECT_EQ(options.size(), 2u);

  // An entry that is no map describes no window; the list still counts.
  p.copy_window_list = [](std::uint32_t) { return Json::parse(R"([{"a":1}, 3, {"b":2}])"); };
  EXPECT_EQ(_get_all_windows(p).size(), 2u);
  p.copy_window_list = [](std::uint32_t) { return Json::parse(R"({"a":1})"); };
  EXPECT_THROW(_get_all_windows(p), std::runtime_error);
}

TEST(ResolveApp, NeverFailsAndTrimsTheName) {
  WindowPlatform p;
  p.lookup_app = [](std::int64_t pid) -> AppInfo {
    if (pid == 1) throw std::runtime_error("registry gone");
    if (pid == 2) return AppInfo{"\t Safari \n", "/Applications/Safari.app", true};
    return AppInfo{};
  };
  using Pair = std::pair<std::string, std::string>;
  EXPECT_EQ(_resolve_app(p, 1), (Pair{"", ""}));
  EXPECT_EQ(_resolve_app(p, 2), (Pair{"Safari", "/Applications/Safari.app"}));
  EXPECT_EQ(_resolve_app(p, 3), (Pair{"", ""}));
}

// A system owner's location: its bundle, an executable directly inside the bundle, or the window
// server's executable; nothing beside, below or outside them. Where a location is known it
// decides whatever the name, and every known path must agree; where none is, the names decide.
TEST(SystemOwner, ByLocationWhereKnownElseByName) {
  const std::string dock = "/System/Library/CoreServices/Dock.app";
  const std::vector<std::pair<std::string, bool>> paths = {
      {dock, true},
      {dock + "/", true},
      {dock + "/Contents/MacOS/Dock", true},
      {"/System/Library/CoreServices/Spotlight.app/Contents/MacOS/Spotlight", true},
      {"/System/Library/PrivateFrameworks/SkyLight.framework/Versions/A/Resources/WindowServer",
       true},
      {"/System/Library/PrivateFrameworks/SkyLight.framework/Resources/WindowServer", true},
      {"/Users/user/Applications/Dock.app", false},
      {"/tmp/System/Library/CoreServices/Dock.app", false},
      {"/system/library/coreservices/dock.app", false},
      {dock + ".copy", false},
      {"/System/Library/CoreServices/Docker.app", false},
      {"/System/Library/CoreServices/Finder.app", false},
      {dock + "/Contents/Resources/helper", false},
      {dock + "/Contents/MacOS/", false},
      {dock + "/Contents/MacOS/..", false},
      {dock + "/Contents/MacOS/../../../../../../tmp/x", false},
      {dock + "/Contents/MacOS/Dock" + std::string(1, '\0') + "x", false},
      {"", false},
  };
  for (const auto& [path, system] : paths) EXPECT_EQ(is_system_owner_path(path), system) << path;

  const std::string exe = dock + "/Contents/MacOS/Dock";
  const std::string chinese_dock = "\xE7\xA8\x8B\xE5\xBA\x8F\xE5\x9D\x9E";
  struct Located {
    std::string owner;
    OwnerLocation where;
    bool system;
  };
  const std::vector<Located> owners = {
      {chinese_dock, {dock, exe}, true},
      {"Serwer okien", {"", std::string(SYSTEM_OWNER_EXECUTABLES[0])}, true},
      {"Dock", {"/Users/user/Applications/Dock.app", ""}, false},
      {"Dock", {"", "/tmp/Dock"}, false},
      {"Dock", {dock, "/tmp/Dock"}, false},  // the registry's claim and the kernel's path disagree
      {"Dock", {"/tmp/Dock.app", exe}, false},
      {"Dock", {}, true},
      {chinese_dock, {}, false},
  };
  for (const Located& o : owners) {
    EXPECT_EQ(is_system_owner(o.owner, o.where), o.system)
        << o.owner << " at " << o.where.app_path << " / " << o.where.exe;
  }
}

}  // namespace
}  // namespace velmora
