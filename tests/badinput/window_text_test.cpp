// Window titles, owner names and application names hold whatever other programs put there. Every
// one of them must come out of the inventory and the encoder as ASCII JSON that reads back.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "fakes/invalid_utf8.h"
#include "reporting/encode.h"
#include "reporting/events.h"
#include "windows/inventory.h"

namespace velmora {
namespace {

const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// A platform whose window list is `windows`, where every pid in `live` runs and the application
// of each pid is `app`.
WindowPlatform platform_with(Json windows, std::vector<std::int64_t> live, AppInfo app = {}) {
  WindowPlatform p;
  p.copy_window_list = [windows = std::move(windows)](std::uint32_t) { return windows; };
  p.lookup_app = [app](std::int64_t) { return app; };
  p.list_processes = [live = std::move(live)] {
    std::vector<ProcessEntry> out;
    for (const auto pid : live) out.push_back({pid, "p", "/p"});
    return out;
  };
  return p;
}

Json window(const std::string& owner, const std::string& title, std::int64_t pid = 100) {
  return Json{{"kCGWindowOwnerName", owner},
              {"kCGWindowOwnerPID", pid},
              {"kCGWindowSharingState", 0},
              {"kCGWindowName", title}};
}

// Both encodings of `event` are ASCII, read back as JSON, and read back as the same value.
Json encoded_and_read_back(const Json& event) {
  const std::string compact = encode_compact(event);
  const std::string spaced = encode_spaced(event);
  for (const std::string* body : {&compact, &spaced}) {
    for (const char c : *body) {
      const auto b = static_cast<unsigned char>(c);
      EXPECT_TRUE(b >= 0x20 && b < 0x7F) << "byte " << int{b};
    }
  }
  const Json back = Json::parse(compact, nullptr, /*allow_exceptions=*/false);
  EXPECT_FALSE(back.is_discarded()) << compact.substr(0, 200);
  EXPECT_EQ(Json::parse(spaced, nullptr, false), back);
  return back;
}

struct TextCase {
  const char* name;
  std::string raw;       // as the window server or the application registry gives it
  std::string expected;  // as the service reads it back: trimmed, each stray byte as U+FFFD
};

const std::vector<TextCase>& text_cases() {
  static const std::vector<TextCase> cases = {
      {"C0 controls and escape sequence",
       "a\x01\x02\x1b[31mred\x1b[0m\x1f"
       "b",
       "a\x01\x02\x1b[31mred\x1b[0m\x1f"
       "b"},
      {"short escapes", "q\"uo\\te\b\f\n\r\tx", "q\"uo\\te\b\f\n\r\tx"},
      {"NUL inside", std::string("a\0b", 3), std::string("a\0b", 3)},
      {"DEL", "del\x7f", "del\x7f"},
      {"slashes stay", "/Applications/A B.app", "/Applications/A B.app"},
      {"accents",
       "Caf\xC3\xA9 \xC3\x9C"
       "ber Stra\xC3\x9F"
       "e",
       "Caf\xC3\xA9 \xC3\x9C"
       "ber Stra\xC3\x9F"
       "e"},
      {"C1 control and BOM",
       "\xC2\x9B"
       "1m\xEF\xBB\xBFx",
       "\xC2\x9B"
       "1m\xEF\xBB\xBFx"},
      {"line and paragraph separators",
       "a\xE2\x80\xA8"
       "b\xE2\x80\xA9"
       "c",
       "a\xE2\x80\xA8"
       "b\xE2\x80\xA9"
       "c"},
      {"noncharacters", "\xEF\xBF\xBF\xEF\xBF\xBE", "\xEF\xBF\xBF\xEF\xBF\xBE"},
      {"emoji, flag and ZWJ family",
       "\xF0\x9F\x98\x80 \xF0\x9F\x87\xA9\xF0\x9F\x87\xAA "
       "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7",
       "\xF0\x9F\x98\x80 \xF0\x9F\x87\xA9\xF0\x9F\x87\xAA "
       "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"},
      {"highest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"surrounding white space trimmed", " \t\n Title \r\n\xC2\xA0", "Title"},
  };
  static const std::vector<TextCase> with_invalid = [] {
    std::vector<TextCase> all = cases;
    for (const auto& c : testing::invalid_utf8_cases()) {
      all.push_back({c.name, c.raw, Json::parse("\"" + c.escaped + "\"").get<std::string>()});
    }
    return all;
  }();
  return with_invalid;
}

// Each text as a window title, as an owner name and as the application's name and bundle path:
// the record keeps it (trimmed) and the service reads back exactly that, with stray bytes shown
// as the replacement character.
TEST(WindowText, EveryKindOfCharacterEncodesToAsciiJson) {
  for (const auto& c : text_cases()) {
    SCOPED_TRACE(c.name);
    const std::string path = "/Applications/" + c.raw + ".app";
    const WindowPlatform p =
        platform_with(Json::array({window(c.raw, c.raw)}), {100}, AppInfo{c.raw, path, true});
    std::set<std::int64_t> sticky;
    const std::vector<WindowRecord> records = _enum_windows(p, sticky);
    ASSERT_EQ(records.size(), 1u);

    const Json back = encoded_and_read_back(make_new(1, 1.5, records[0]))["window"];
    EXPECT_EQ(back["title"], c.expected);
    EXPECT_EQ(back["class"], c.expected);
    if (c.raw == c.expected) {
      EXPECT_EQ(back["exe"], path);
    }

    // The same record as a historic one, whose title comes from the application's name.
    const std::vector<WindowRecord> later =
        _enum_windows(platform_with(Json::array(), {100}, AppInfo{c.raw, path, true}), sticky);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(encoded_and_read_back(make_gone(2, 2.5, later[0]))["window"]["title"], c.expected);
  }
}

// A title of 1 MB mixing every kind of character: one record, whose title reaches the wire cut to
// MAX_TEXT_CHARS code points (a stray byte counts as one), in a body of a few kilobytes.
TEST(WindowText, OneMegabyteTitle) {
  const std::string piece = "T\xC3\xA9\xF0\x9F\x98\x80\x01\x80\"\\\x7f";  // 8 characters
  std::string title;
  while (title.size() < (1u << 20)) title += piece;
  std::string expected;
  for (std::size_t i = 0; i < MAX_TEXT_CHARS / 8; ++i) {
    expected += "T\xC3\xA9\xF0\x9F\x98\x80\x01" + kReplacement + "\"\\\x7f";
  }
  std::set<std::int64_t> sticky;
  const auto records =
      _enum_windows(platform_with(Json::array({window("Big", title)}), {100}), sticky);
  ASSERT_EQ(records.size(), 1u);
  const Json event = make_snapshot(1, 3.0, records);
  const std::string body = encode_compact(event);
  EXPECT_LE(body.size(), 12 * MAX_TEXT_CHARS + 1024);
  EXPECT_EQ(encoded_and_read_back(event)["windows"][0]["title"], expected);
}

// 10,000 windows from 5,000 processes, two windows each: one record per process in list order,
// all of them sticky, and a snapshot of the first of them that fit its byte budget; with the
// exclusion gone, 5,000 historic records in ascending pid order.
TEST(WindowText, TenThousandWindows) {
  constexpr std::int64_t kProcesses = 5000;
  Json windows = Json::array();
  std::vector<std::int64_t> live;
  for (std::int64_t pid = kProcesses; pid >= 1; --pid) {
    windows.push_back(window("Owner \xF0\x9F\x98\x80 " + std::to_string(pid), "first", pid));
    live.push_back(pid);
  }
  for (std::int64_t pid = 1; pid <= kProcesses; ++pid) {
    windows.push_back(window("Owner " + std::to_string(pid), "second\x80", pid));
  }
  std::set<std::int64_t> sticky;
  const auto current = _enum_windows(platform_with(windows, live), sticky);
  ASSERT_EQ(current.size(), static_cast<std::size_t>(kProcesses));
  EXPECT_EQ(sticky.size(), static_cast<std::size_t>(kProcesses));
  for (std::size_t i = 0; i < current.size(); ++i) {
    ASSERT_EQ(current[i].pid, kProcesses - static_cast<std::int64_t>(i));
    ASSERT_EQ(current[i].title, "first");
  }
  std::size_t left_out = 0;
  const Json back = encoded_and_read_back(make_snapshot(7, 4.0, current, &left_out));
  ASSERT_GT(left_out, 0u);
  ASSERT_EQ(back["windows"].size() + left_out, current.size());
  EXPECT_EQ(back["windows"].back()["pid"], current[back["windows"].size() - 1].pid);

  const auto historic = _enum_windows(platform_with(Json::array(), live), sticky);
  ASSERT_EQ(historic.size(), static_cast<std::size_t>(kProcesses));
  for (std::size_t i = 0; i < historic.size(); ++i) {
    ASSERT_EQ(historic[i].pid, static_cast<std::int64_t>(i) + 1);
    ASSERT_EQ(historic[i].heuristic, HEURISTIC_HISTORIC);
  }
}

// An event payload nested far past anything an event holds is refused, not written by a
// recursion deep enough to end the thread's stack.
TEST(WindowText, DeeplyNestedPayloadIsRefused) {
  Json deep = Json::array();
  Json* innermost = &deep;
  for (int i = 0; i < 100000; ++i) innermost = &innermost->emplace_back(Json::array());
  Json event = make_heartbeat(1, 1.0);
  event["extra"] = std::move(deep);
  EXPECT_THROW(encode_compact(event), std::invalid_argument);
  EXPECT_THROW(encode_spaced(event), std::invalid_argument);
}

}  // namespace
}  // namespace velmora
