// The signed bytes must match what the service recomputes, byte for byte: these cases pin the
// encodings down exactly.
#include "reporting/encode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "fakes/invalid_utf8.h"
#include "reporting/events.h"

namespace velmora {
namespace {

struct Case {
  const char* name;
  Json payload;
  std::string compact;
  std::string spaced;  // empty: same as compact (no separators inside)
};

Json text(const std::string& s) { return Json(s); }
Json number(double d) { return Json(d); }

WindowRecord sample_record() {
  WindowRecord r;
  r.hwnd = 4711;
  r.pid = 321;
  r.exe = "/Applications/Screen Helper.app";
  r.exe_short = "screen helper";
  r.class_name = "Screen Helper";
  r.title = "Notes \xF0\x9F\x98\x80";
  r.rect = {-10, 20, 1270, 740};
  r.visible = true;
  r.layer = -3;
  r.alpha = 1.0;
  r.heuristic = "NS_SHARING_NONE";
  return r;
}

const std::string kRecordCompact =
    R"({"hwnd":4711,"pid":321,"exe":"/Applications/Screen Helper.app","exe_short":"screen helper",)"
    R"("class":"Screen Helper","title":"Notes \ud83d\ude00","rect":[-10,20,1270,740],)"
    R"("visible":true,"topmost":false,"layered":false,"toolwindow":false,"wda":0,"exstyle":0,)"
    R"("style":0,"layer":-3,"alpha":1.0,"heuristic":"NS_SHARING_NONE"})";

const std::string kRecordSpaced =
    R"({"hwnd": 4711, "pid": 321, "exe": "/Applications/Screen Helper.app", )"
    R"("exe_short": "screen helper", "class": "Screen Helper", "title": "Notes \ud83d\ude00", )"
    R"("rect": [-10, 20, 1270, 740], "visible": true, "topmost": false, "layered": false, )"
    R"("toolwindow": false, "wda": 0, "exstyle": 0, "style": 0, "layer": -3, "alpha": 1.0, )"
    R"("heuristic": "NS_SHARING_NONE"})";

std::vector<Case> cases() {
  Json unsorted = Json::object();
  unsorted["z"] = 1;
  unsorted["a"] = 2;
  return {
      {"heartbeat", make_heartbeat(1, 12.5), R"({"type":"HEARTBEAT","seq":1,"ts":12.5})",
       R"({"type": "HEARTBEAT", "seq": 1, "ts": 12.5})"},
      {"members keep insertion order", unsorted, R"({"z":1,"a":2})", R"({"z": 1, "a": 2})"},
      {"whole-second ts keeps .0", make_heartbeat(7, 1700000000.0),
       R"({"type":"HEARTBEAT","seq":7,"ts":1700000000.0})",
       R"({"type": "HEARTBEAT", "seq": 7, "ts": 1700000000.0})"},
      {"empty snapshot", make_snapshot(3, 5.25, {}),
       R"({"type":"SNAPSHOT","seq":3,"ts":5.25,"windows":[]})",
       R"({"type": "SNAPSHOT", "seq": 3, "ts": 5.25, "windows": []})"},
      {"full window record", to_json(sample_record()), kRecordCompact, kRecordSpaced},
      {"remote hit", make_remote_hit(2.5, 99, "TeamViewer", "TeamViewer"),
       R"({"type":"REMOTE_CLIENT_HIT","ts":2.5,"pid":99,"exe":"TeamViewer","reason":"TeamViewer"})",
       R"({"type": "REMOTE_CLIENT_HIT", "ts": 2.5, "pid": 99, "exe": "TeamViewer", )"
       R"("reason": "TeamViewer"})"},
      // Text escapes.
      {"e acute, tab, quote, backslash", text("\xC3\xA9\t\"\\"), R"("\u00e9\t\"\\")", ""},
      {"U+007F", text("a\x7F"), R"("a\u007f")", ""},
      {"slashes unescaped", text("/Applications/X.app/Contents"),
       R"("/Applications/X.app/Contents")", ""},
      {"named control escapes", text("\b\f\n\r"), R"("\b\f\n\r")", ""},
      {"other controls as \\u", text(std::string("\x00\x01\x1F", 3)), R"("\u0000\u0001\u001f")",
       ""},
      {"BMP edges", text("\xC2\x80\xE0\xA0\x80\xEF\xBF\xBF"), R"("\u0080\u0800\uffff")", ""},
      {"emoji as surrogate pair", text("\xF0\x9F\x98\x80"), R"("\ud83d\ude00")", ""},
      {"highest code point", text("\xF4\x8F\xBF\xBF"), R"("\udbff\udfff")", ""},
      {"separators inside text stay", text("a,b:c"), R"("a,b:c")", ""},
      // Integers.
      {"integers",
       Json::array({0, -42, std::numeric_limits<std::int64_t>::min(),
                    std::numeric_limits<std::uint64_t>::max()}),
       "[0,-42,-9223372036854775808,18446744073709551615]",
       "[0, -42, -9223372036854775808, 18446744073709551615]"},
      {"booleans", Json::array({true, false}), "[true,false]", "[true, false]"},
      // Floating point: shortest round trip; positional for exponents -4..15.
      {"1.0", number(1.0), "1.0", ""},
      {"-0.0", number(-0.0), "-0.0", ""},
      {"0.0", number(0.0), "0.0", ""},
      {"0.0001", number(0.0001), "0.0001", ""},
      {"just below 1e-4", number(9.999999999999999e-05), "9.999999999999999e-05", ""},
      {"1e-05", number(1e-05), "1e-05", ""},
      {"1.5e-07", number(1.5e-07), "1.5e-07", ""},
      {"-2.5e-05", number(-2.5e-05), "-2.5e-05", ""},
      {"0.00012", number(0.00012), "0.00012", ""},
      {"1e+16", number(1e16), "1e+16", ""},
      {"largest positional", number(9999999999999998.0), "9999999999999998.0", ""},
      {"1e15", number(1e15), "1000000000000000.0", ""},
      {"2^53", number(9007199254740992.0), "9007199254740992.0", ""},
      {"1e22", number(1e22), "1e+22", ""},
      {"0.1 + 0.2", number(0.1 + 0.2), "0.30000000000000004", ""},
      {"one third", number(1.0 / 3.0), "0.3333333333333333", ""},
      {"fractional ts", number(1700000000.123456), "1700000000.123456", ""},
      {"123456.789", number(123456.789), "123456.789", ""},
      {"smallest subnormal", number(5e-324), "5e-324", ""},
      {"largest double", number(1.7976931348623157e308), "1.7976931348623157e+308", ""},
      {"1e+100", number(1e100), "1e+100", ""},
      // Never in an event, but the body must stay valid JSON.
      {"NaN and infinities as null",
       Json::array({std::nan(""), std::numeric_limits<double>::infinity(),
                    -std::numeric_limits<double>::infinity(), nullptr}),
       "[null,null,null,null]", "[null, null, null, null]"},
  };
}

TEST(Encode, CasesTable) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(encode_compact(c.payload), c.compact);
    EXPECT_EQ(encode_spaced(c.payload), c.spaced.empty() ? c.compact : c.spaced);
  }
}

TEST(Encode, InvalidUtf8BecomesReplacementCharacters) {
  for (const auto& c : testing::invalid_utf8_cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(encode_compact(Json(c.raw)), "\"" + c.escaped + "\"");
    EXPECT_EQ(encode_spaced(Json(c.raw)), "\"" + c.escaped + "\"");
  }
}

TEST(Encode, NewAndGoneCarryTheRecord) {
  const WindowRecord r = sample_record();
  EXPECT_EQ(encode_compact(make_new(4, 8.0, r)),
            R"({"type":"NEW","seq":4,"ts":8.0,"window":)" + kRecordCompact + "}");
  EXPECT_EQ(encode_compact(make_snapshot(5, 9.0, {r, r})),
            R"({"type":"SNAPSHOT","seq":5,"ts":9.0,"windows":[)" + kRecordCompact + "," +
                kRecordCompact + "]}");
}

TEST(Encode, HintCutTo512CodePoints) {
  std::string evidence;
  for (int i = 0; i < 300; ++i) evidence += "\xC3\xA9;";  // 600 code points, 900 bytes
  const std::string body = encode_compact(make_vm_detected(1.0, evidence));
  std::string hint;
  for (int i = 0; i < 256; ++i) hint += "\\u00e9;";
  EXPECT_EQ(body, R"({"type":"ENVIRONMENT_VM_DETECTED","ts":1.0,"hint":")" + hint + R"("})");
}

bool valid_utf8(const std::string& s) {
  try {
    (void)Json(s).dump();  // nlohmann's strict writer rejects invalid UTF-8
    return true;
  } catch (const Json::type_error&) {
    return false;
  }
}

// Whatever bytes a process name or title holds, the body is ASCII and parses back as JSON; valid
// text survives the trip unchanged and invalid text shows the replacement character.
TEST(Encode, ArbitraryBytesGiveValidAsciiJson) {
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 2000; ++round) {
    std::string s(static_cast<std::size_t>(byte(rng) % 24), '\0');
    for (auto& ch : s) ch = static_cast<char>(byte(rng) | (round % 2 ? 0x80 : 0));
    const std::string body = encode_compact(Json::array({s}));
    for (const char ch : body) ASSERT_LT(static_cast<unsigned char>(ch), 0x80) << body;
    const Json back = Json::parse(body, nullptr, false);
    ASSERT_FALSE(back.is_discarded()) << body;
    if (valid_utf8(s)) {
      EXPECT_EQ(back[0].get<std::string>(), s);
    } else {
      EXPECT_NE(body.find("\\ufffd"), std::string::npos) << body;
    }
  }
}

TEST(Encode, DoublesReadBackExactly) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20000; ++i) {
    double d;
    const std::uint64_t bits = rng();
    std::memcpy(&d, &bits, sizeof d);
    if (!std::isfinite(d)) continue;
    const std::string s = encode_compact(Json(d));
    EXPECT_EQ(std::strtod(s.c_str(), nullptr), d) << s;
    EXPECT_TRUE(s.find('.') != std::string::npos || s.find('e') != std::string::npos) << s;
  }
}

}  // namespace
}  // namespace velmora
