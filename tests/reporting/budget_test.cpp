// What other programs put into a window's texts is theirs to choose, up to a megabyte of title:
// every text goes on the wire cut to MAX_TEXT_CHARS code points, and no event body outgrows
// EVENT_BYTE_BUDGET in either encoding.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "reporting/encode.h"
#include "reporting/events.h"
#include "reporting/extension_events.h"

namespace velmora {
namespace {

const std::string kEAcute = "\xC3\xA9";          // U+00E9, 2 bytes
const std::string kGrin = "\xF0\x9F\x98\x80";    // U+1F600, 4 bytes, 12 escaped
const std::string kMegaTitle(1200 * 1024, 'A');  // 1.2 MiB

std::string times(const std::string& s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

WindowRecord ordinary(std::int64_t pid) {
  WindowRecord r;
  r.hwnd = 1000 + pid;
  r.pid = pid;
  r.exe = "/Applications/Helper " + std::to_string(pid) + ".app";
  r.exe_short = "helper " + std::to_string(pid) + ".app";
  r.class_name = "Helper " + std::to_string(pid);
  r.title = "Window of helper " + std::to_string(pid);
  r.rect = {10, 20, 310, 220};
  r.visible = true;
  r.alpha = 1.0;
  r.heuristic = "NS_SHARING_NONE";
  return r;
}

// Every text at the limit in the widest escaping, every number at its longest.
WindowRecord widest(std::int64_t pid) {
  WindowRecord r = ordinary(pid);
  r.hwnd = std::numeric_limits<std::int64_t>::min();
  r.exe = r.exe_short = r.class_name = r.title = times(kGrin, MAX_TEXT_CHARS + 40);
  r.rect = {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::min(),
            std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::min()};
  r.wda = r.exstyle = r.style = r.layer = std::numeric_limits<std::int64_t>::min();
  r.alpha = -2.2250738585072014e-308;
  r.heuristic = "HISTORIC_NS_SHARING_NONE";
  return r;
}

TEST(TextLimit, EveryRecordTextIsCutByCodePoints) {
  struct Case {
    const char* name;
    std::string raw;
    std::string wire;  // the text as the record carries it
  };
  const std::string a255(MAX_TEXT_CHARS - 1, 'a');
  const std::vector<Case> cases = {
      {"1.2 MiB title", kMegaTitle, std::string(MAX_TEXT_CHARS, 'A')},
      {"exactly the limit", std::string(MAX_TEXT_CHARS, 'x'), std::string(MAX_TEXT_CHARS, 'x')},
      {"short", "Notes", "Notes"},
      {"two-byte letters", times(kEAcute, 300), times(kEAcute, MAX_TEXT_CHARS)},
      {"beyond the BMP", times(kGrin, 300), times(kGrin, MAX_TEXT_CHARS)},
      // The last kept character's bytes run past byte 256: it stays whole.
      {"a sequence across the byte count", a255 + kGrin + "b", a255 + kGrin},
      {"stray bytes count one each", std::string(300, '\xFF'), std::string(MAX_TEXT_CHARS, '\xFF')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowRecord r = ordinary(7);
    r.exe = r.exe_short = r.class_name = r.title = c.raw;
    const Json j = to_json(r);
    for (const char* member : {"exe", "exe_short", "class", "title"}) {
      EXPECT_EQ(j.at(member).get<std::string>(), c.wire) << member;
    }
    // A NEW carrying it is a body of a few kilobytes at most.
    EXPECT_LT(encode_spaced(make_new(1, 2.0, r)).size(), 4 * (12 * MAX_TEXT_CHARS) + 1024);
  }
}

TEST(TextLimit, ExtensionTextsAreCutAtEveryDepth) {
  Json members = Json::object();
  members["exe"] = kMegaTitle;
  members["count"] = 3;
  members["list"] = Json::array({Json::object({{"name", times(kEAcute, 300)}}), "short"});
  const Json event = make_extension_event(kWindowOwnerEvent, 1.0, std::move(members));
  EXPECT_EQ(event.at("exe"), std::string(MAX_TEXT_CHARS, 'A'));
  EXPECT_EQ(event.at("count"), 3);
  EXPECT_EQ(event.at("list").at(0).at("name"), times(kEAcute, MAX_TEXT_CHARS));
  EXPECT_EQ(event.at("list").at(1), "short");
  EXPECT_EQ(event.at("type"), "WINDOW_OWNER");
}

Json capped_name(const Json& name) {
  return std::string(utf8_prefix(name.get<std::string>(), MAX_TEXT_CHARS));
}

std::vector<std::string> member_names(const Json& event) {
  std::vector<std::string> names;
  for (const auto& [name, value] : event.items()) names.push_back(name);
  return names;
}

// 5,000 processes with a hidden window each: the snapshot lists the first ones, as many as fit,
// keeps exactly its four members, and says how many it left out.
TEST(EventBudget, FiveThousandWindowsListWhatFitsAndCountTheRest) {
  std::vector<WindowRecord> records;
  for (std::int64_t pid = 1; pid <= 5000; ++pid) records.push_back(ordinary(pid));
  std::size_t left_out = 0;
  const Json snapshot = make_snapshot(9, 1700000000.5, records, &left_out);

  EXPECT_EQ(member_names(snapshot), (std::vector<std::string>{"type", "seq", "ts", "windows"}));
  const Json& listed = snapshot.at("windows");
  ASSERT_GT(listed.size(), 100u);
  EXPECT_GT(left_out, 0u);
  EXPECT_EQ(listed.size() + left_out, records.size());
  for (std::size_t i = 0; i < listed.size(); ++i) ASSERT_EQ(listed[i], to_json(records[i])) << i;

  const std::string spaced = encode_spaced(snapshot);
  EXPECT_LE(encode_compact(snapshot).size(), EVENT_BYTE_BUDGET);
  EXPECT_LE(spaced.size(), EVENT_BYTE_BUDGET);
  // Not one more would have fitted.
  EXPECT_GT(spaced.size() + 2 + encode_spaced(to_json(records[listed.size()])).size(),
            EVENT_BYTE_BUDGET);
}

// The widest record there can be fits many times over, so a "NEW" or "GONE" always goes out
// whole; in a snapshot a record that no longer fits leaves room for smaller ones after it.
TEST(EventBudget, WidestRecordsFitAndSmallerOnesFillTheRest) {
  const WindowRecord wide = widest(1);
  EXPECT_LE(encode_spaced(make_gone(std::numeric_limits<std::int64_t>::max(), 1e300, wide)).size(),
            EVENT_BYTE_BUDGET / 20);

  std::vector<WindowRecord> records;
  for (std::int64_t pid = 1; pid <= 40; ++pid) records.push_back(widest(pid));
  records.push_back(ordinary(41));
  std::size_t left_out = 0;
  const Json snapshot =
      make_snapshot(std::numeric_limits<std::int64_t>::max(), 1e300, records, &left_out);
  const Json& listed = snapshot.at("windows");
  ASSERT_GE(listed.size(), 21u);
  EXPECT_EQ(listed.back().at("pid"), 41);
  EXPECT_EQ(listed.size() + left_out, records.size());
  EXPECT_LE(encode_spaced(snapshot).size(), EVENT_BYTE_BUDGET);

  // A snapshot within the budget is the whole inventory, nothing counted.
  left_out = 99;
  EXPECT_EQ(make_snapshot(3, 4.0, {ordinary(1), ordinary(2)}, &left_out).at("windows").size(), 2u);
  EXPECT_EQ(left_out, 0u);
}

// Ten thousand camera plug-ins of long names: the event keeps its members, its other list whole,
// and as many of the names, from the first, as its byte budget holds.
TEST(EventBudget, AnExtensionEventsLongestListIsShortenedToFit) {
  const Json camera = Json::object({{"name", "OBS Virtual Camera"}, {"in_use", true}});
  Json names = Json::array();
  for (int i = 0; i < 10000; ++i) names.push_back(std::to_string(i) + times(kEAcute, 300));
  Json members = Json::object();
  members["cameras"] = Json::array({camera, camera});
  members["dal_plugins"] = names;
  members["dal_plugins_known"] = true;
  const Json event = make_extension_event(kCamerasEvent, 1.0, std::move(members));

  EXPECT_EQ(member_names(event), (std::vector<std::string>{"type", "ts", "cameras", "dal_plugins",
                                                           "dal_plugins_known"}));
  EXPECT_EQ(event.at("cameras"), Json::array({camera, camera}));
  const Json& kept = event.at("dal_plugins");
  ASSERT_GT(kept.size(), 10u);
  ASSERT_LT(kept.size(), names.size());
  EXPECT_EQ(kept.back(), capped_name(names[kept.size() - 1]));
  const std::string spaced = encode_spaced(event);
  EXPECT_LE(spaced.size(), EVENT_BYTE_BUDGET);
  EXPECT_GT(spaced.size() + 2 + encode_spaced(capped_name(names[kept.size()])).size(),
            EVENT_BYTE_BUDGET);
}

}  // namespace
}  // namespace velmora
