// Malformed recording files: a clear error that names the frame and the key, never a crash.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/recorded/window_recording.h"
#include "windows/inventory.h"
#include "windows/recorded_platform.h"

namespace velmora {
namespace {

std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(MalformedRecording, ClearErrorNamingFrameAndKey) {
  const struct {
    const char* name;
    std::string text;
    const char* message;  // part of the error's text
  } cases[] = {
      {"empty file", "", "not JSON"},
      {"trailing garbage", R"({"frames":[{"windows":[]}]} x)", "not JSON"},
      {"number past the range of a double",
       R"({"frames":[{"windows":[{"kCGWindowLayer":1e999}]}]})", "not JSON"},
      {"invalid UTF-8 in a title", "{\"frames\":[{\"windows\":[{\"kCGWindowName\":\"a\xFF\"}]}]}",
       "not JSON"},
      {"nesting as the whole document", nested(100000), "nested deeper than"},
      {"nesting inside a window value",
       R"({"frames":[{"windows":[{"kCGWindowName":)" + nested(100000) + "}]}]}",
       "nested deeper than"},
      {"frames is text", R"({"frames":"x"})", "frames: expected an array of frames, found string"},
      {"frame is null", R"({"frames":[{"windows":[]},null]})",
       "frames[1]: expected a frame object, found null"},
      {"windows is a number", R"({"frames":[{"windows":5}]})",
       "frames[0].windows: expected an array of window-information maps or null, found number"},
      {"window is an array", R"({"frames":[{"windows":[[]]}]})",
       "frames[0].windows[0]: expected a window-information map, found array"},
      {"processes is a map", R"({"frames":[{"windows":[],"processes":{}}]})",
       "frames[0].processes: expected an array of [pid, name, exe], found object"},
      {"process entry of four", R"({"frames":[{"windows":[],"processes":[[1,"a","b","c"]]}]})",
       "frames[0].processes[0]: expected [pid, name, exe], found array"},
      {"fractional pid", R"({"frames":[{"windows":[],"processes":[[1.5,"a","b"]]}]})",
       "frames[0].processes[0][0]: expected an integer pid or null, found number"},
      {"exe is a map", R"({"frames":[{"windows":[],"processes":[[1,"a",{}]]}]})",
       "frames[0].processes[0][2]: expected text or null, found object"},
      {"apps is an array", R"({"frames":[{"windows":[],"apps":[]}]})",
       "frames[0].apps: expected a map from pid to [name, path], found array"},
      {"empty pid key", R"({"frames":[{"windows":[],"apps":{"":["a","b"]}}]})",
       "frames[0].apps[\"\"]: key is not a pid"},
      {"pid key past 64 bits",
       R"({"frames":[{"windows":[],"apps":{"99999999999999999999":["a","b"]}}]})",
       "key is not a pid"},
      {"app of one", R"({"frames":[{"windows":[],"apps":{"7":["a"]}}]})",
       "frames[0].apps[\"7\"]: expected [name, path], found array"},
      {"app name a number", R"({"frames":[{"windows":[]},{"windows":[],"apps":{"7":[1,"p"]}}]})",
       "frames[1].apps[\"7\"][0]: expected text or null, found number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      WindowRecording::parse(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const RecordingError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

// What a recording may hold but the window server never would: well-formed as a recording, so
// the inventory reads it and fails with an error naming the key.
TEST(MalformedRecording, OddWindowValuesFailTheInventoryCall) {
  const struct {
    const char* window;
    const char* key;
  } cases[] = {
      {R"({"kCGWindowOwnerName":"A","kCGWindowOwnerPID":5,"kCGWindowSharingState":0,
           "kCGWindowName":{"t":"x"}})",
       "kCGWindowName"},
      {R"({"kCGWindowOwnerName":"A","kCGWindowOwnerPID":5,"kCGWindowSharingState":0,
           "kCGWindowNumber":18446744073709551615})",
       "kCGWindowNumber"},
      {R"({"kCGWindowOwnerName":"A","kCGWindowOwnerPID":5,"kCGWindowSharingState":0,
           "kCGWindowLayer":-1e300})",
       "kCGWindowLayer"},
      {R"({"kCGWindowOwnerName":"A","kCGWindowOwnerPID":5,"kCGWindowSharingState":0,
           "kCGWindowBounds":{"X":9223372036854775807,"Width":1}})",
       "bounds"},
      {R"({"kCGWindowOwnerName":["A"],"kCGWindowOwnerPID":5,"kCGWindowSharingState":0})",
       "kCGWindowOwnerName"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window);
    const std::string text =
        R"({"frames":[{"windows":[)" + std::string(c.window) + R"(],"processes":[[5,"a","/a"]]}]})";
    const auto platform =
        recorded_window_platform(std::make_shared<WindowRecording>(WindowRecording::parse(text)));
    std::set<std::int64_t> sticky;
    try {
      _enum_windows(platform, sticky);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.key), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace velmora
