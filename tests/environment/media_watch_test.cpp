#include "environment/media_watch.h"

#include <memory>
#include <set>

#include <gtest/gtest.h>

#include "environment/vm_watch.h"
#include "platform/recorded/media_recording.h"
#include "windows/inventory.h"
#include "windows/recorded_platform.h"

namespace velmora {
namespace {

const std::string kChromeHelper =
    "/Applications/Google Chrome.app/Contents/Frameworks/Google Chrome Framework.framework/"
    "Versions/131.0.6778.86/Helpers/Google Chrome Helper.app/Contents/MacOS/Google Chrome Helper";
const std::string kZoom = "/Applications/zoom.us.app/Contents/MacOS/zoom.us";

TEST(AudioOwner, HelpersResolveToTheApplicationThatOwnsThem) {
  struct Case {
    const char* what;
    AudioProcess p;
    AudioOwner owner;
  };
  const Case cases[] = {
      {"browser helper started by the browser",
       {812, "com.google.Chrome.helper", true, kChromeHelper, 640,
        "/Applications/Google Chrome.app/Contents/MacOS/Google Chrome"},
       {"Google Chrome Helper", "Google Chrome", 640}},
      {"meeting app's helper started by the meeting app",
       {77, "us.zoom.caphost", true,
        "/Applications/zoom.us.app/Contents/Frameworks/CptHost.app/Contents/MacOS/CptHost", 70,
        kZoom},
       {"CptHost", "zoom.us", 70}},
      {"the application itself: launchd is no owner",
       {70, "us.zoom.xos", true, kZoom, 1, ""},
       {"zoom.us", "zoom.us", 70}},
      {"a parent from another bundle is not the owner",
       {90, "com.example.helper", true,
        "/Applications/A.app/Contents/Helpers/H.app/Contents/MacOS/H", 91,
        "/Applications/AB.app/Contents/MacOS/AB"},
       {"H", "A", 90}},
      {"outside any bundle: the process stands for itself",
       {300, "", true, "/opt/homebrew/bin/whisper-stream", 299, "/bin/zsh"},
       {"whisper-stream", "whisper-stream", 300}},
      {"no path: the bundle id names it",
       {301, "com.apple.WebKit.GPU", true, "", 0, ""},
       {"com.apple.WebKit.GPU", "com.apple.WebKit.GPU", 301}},
      {"a folder named like a bundle, with nothing inside, is no bundle",
       {302, "", true, "/tmp/x.app", 0, ""},
       {"x.app", "x.app", 302}},
  };
  for (const Case& c : cases) EXPECT_EQ(resolve_audio_owner(c.p), c.owner) << c.what;
}

std::shared_ptr<WindowRecording> listening_session() {
  return std::make_shared<WindowRecording>(
      WindowRecording::load(VELMORA_TEST_RECORDINGS "/listening_session.json"));
}

// The environment loop over a recording's audio and camera facts, one frame per pass, in simulated
// time; the stop comes after the last frame's pass.
struct RecordedEnvironment {
  explicit RecordedEnvironment(const WindowRecording& recording)
      : replay(std::make_shared<MediaReplay>(MediaReplay::of(recording))),
        passes(recording.frame_count()) {}

  std::vector<Json> run(bool extension_events) {
    EnvWatchDeps d;
    d.shell = [](const std::string&) { return std::string(); };
    d.list_processes = [] { return std::vector<ProcessEntry>{}; };
    d.read_media = [this] {
      ++reads;
      if (reads >= passes) stop->set();
      return replay->next();
    };
    d.extension_events = extension_events;
    // Whole seconds: the pass of frame N reads 5000 + 2N, whatever the sum of the 0.1 s slices.
    d.clock.wall = [this] {
      return 5000.0 + 2.0 * static_cast<double>(reads == 0 ? 0 : reads - 1);
    };
    d.clock.monotonic = d.clock.wall;
    d.clock.sleep = [this](double) {
      // With the setting off nothing reads the media: the pauses end the run.
      if (++sleeps >= passes * 20) stop->set();
    };
    d.servers = {"http://127.0.0.1:9/"};
    d.server_base = "http://127.0.0.1:9/";
    std::vector<Json> events;
    d.post = [&events](const std::string&, const std::string&, const std::string&, const Json& e) {
      events.push_back(e);
      return true;
    };
    vm_watch_loop("S", "T", stop, std::move(d));
    return events;
  }

  std::shared_ptr<MediaReplay> replay;
  std::size_t passes;
  std::size_t reads = 0;
  std::size_t sleeps = 0;
  StopEventPtr stop = std::make_shared<StopEvent>();
};

std::vector<std::string> types(const std::vector<Json>& events) {
  std::vector<std::string> out;
  for (const Json& e : events) out.push_back(e["type"].get<std::string>());
  return out;
}

// The session: a transcriber shows a capture-excluded window and starts reading the microphone
// while a meeting runs in a browser helper; then the loopback device becomes the default input
// and the virtual camera starts running; then the transcriber quits.
TEST(MediaWatch, ListeningSessionFromARecording) {
  const auto recording = listening_session();
  // The monitor's view of the same frames: the transcriber's hidden window in the second frame.
  std::set<std::int64_t> sticky;
  const WindowPlatform windows = recorded_window_platform(recording);
  EXPECT_TRUE(_enum_windows(windows, sticky).empty());
  const std::vector<WindowRecord> hidden = _enum_windows(windows, sticky);
  ASSERT_EQ(hidden.size(), 1u);
  EXPECT_EQ(hidden[0].pid, 900);

  RecordedEnvironment env(*recording);
  const std::vector<Json> events = env.run(true);
  ASSERT_EQ(types(events),
            (std::vector<std::string>{"AUDIO_DEVICES", "CAMERAS",                // first pass
                                      "AUDIO_INPUT_START", "AUDIO_INPUT_START",  // second
                                      "AUDIO_DEVICES", "CAMERAS",                // third
                                      "AUDIO_INPUT_STOP"}));                     // fourth
  EXPECT_EQ(events[0].dump(),
            R"({"type":"AUDIO_DEVICES","ts":5000.0,"devices":[{"name":"BlackHole 2ch",)"
            R"("transport":"virtual","input":true,"output":true}],)"
            R"("default_input":"MacBook Pro Microphone","default_input_transport":"built_in",)"
            R"("default_input_virtual":false,"input_processes_known":true})");
  // The meeting's helper is known by its browser; the transcriber by itself, the same pid as the
  // hidden window's owner.
  EXPECT_EQ(events[2]["pid"], 812);
  EXPECT_EQ(events[2]["app"], "Google Chrome");
  EXPECT_EQ(events[2]["app_pid"], 640);
  EXPECT_EQ(events[3].dump(),
            R"({"type":"AUDIO_INPUT_START","ts":5002.0,"pid":900,"process":"Cue",)"
            R"("bundle_id":"com.example.cue","app":"Cue","app_pid":900})");
  EXPECT_EQ(events[4]["default_input"], "BlackHole 2ch");
  EXPECT_EQ(events[4]["default_input_virtual"], true);
  EXPECT_EQ(events[5]["cameras"][1].dump(),
            R"({"name":"OBS Virtual Camera","model":"","transport":"unknown","builtin":false,)"
            R"("in_use":true})");
  Json stop = events[6];
  EXPECT_EQ(stop["ts"], 5006.0);
  Json start = events[3];
  stop.erase("type");
  stop.erase("ts");
  start.erase("type");
  start.erase("ts");
  EXPECT_EQ(stop, start);
}

TEST(MediaWatch, SettingOffReadsNothingAndSendsNothing) {
  RecordedEnvironment env(*listening_session());
  EXPECT_TRUE(env.run(false).empty());
  EXPECT_EQ(env.reads, 0u);
}

// A fact that could not be read is no change: nobody stops listening, no device list is resent.
TEST(MediaWatch, UnreadableFactsChangeNothing) {
  MediaWatchState state;
  AudioState audio;
  audio.devices = {{"Loopback Audio", "", "virtual", true, true, true}};
  audio.processes =
      std::vector<AudioProcess>{{55, "com.example.t", true, "/usr/local/bin/t", 1, ""}};
  EXPECT_EQ(media_events(state, {audio, std::vector<CameraDevice>{}}, 1.0).size(), 3u);
  EXPECT_TRUE(media_events(state, {std::nullopt, std::nullopt}, 2.0).empty());
  AudioState unlisted = audio;
  unlisted.processes.reset();  // the process list went unreadable: no stop, one device change
  const std::vector<Json> events = media_events(state, {unlisted, std::nullopt}, 3.0);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["input_processes_known"], false);
  EXPECT_EQ(state.listening.size(), 1u);
}

// The installed DAL plug-ins go with the cameras: a hardened agent's own camera list never shows
// theirs. A change in either list resends the event; where the plug-ins were not read it says so.
TEST(MediaWatch, CamerasCarryTheInstalledPlugIns) {
  MediaWatchState state;
  const std::vector<CameraDevice> cameras = {{"FaceTime HD Camera", "FT", "built_in", false}};
  const std::vector<std::string> plugins = {"CamTwist.plugin", "OBS Virtual Camera.plugin"};
  std::vector<Json> events = media_events(state, {std::nullopt, cameras, plugins}, 1.0);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].dump(),
            R"({"type":"CAMERAS","ts":1.0,"cameras":[{"name":"FaceTime HD Camera","model":"FT",)"
            R"("transport":"built_in","builtin":true,"in_use":false}],)"
            R"("dal_plugins":["CamTwist.plugin","OBS Virtual Camera.plugin"],)"
            R"("dal_plugins_known":true})");
  EXPECT_TRUE(media_events(state, {std::nullopt, cameras, plugins}, 2.0).empty());
  events = media_events(state, {std::nullopt, cameras, std::vector<std::string>{}}, 3.0);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["dal_plugins"], Json::array());
  events = media_events(state, {std::nullopt, cameras, std::nullopt}, 4.0);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["dal_plugins_known"], false);
}

// Below macOS 14 the system lists no audio processes: the device event says so, and no process
// event is ever sent.
TEST(MediaWatch, WithoutAProcessListOnlyTheDevicesAreReported) {
  MediaWatchState state;
  AudioState audio;
  audio.devices = {{"Mic", "m", "usb", true, false, true}};
  const std::vector<Json> events = media_events(state, {audio, std::nullopt}, 1.0);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].dump(),
            R"({"type":"AUDIO_DEVICES","ts":1.0,"devices":[],"default_input":"Mic",)"
            R"("default_input_transport":"usb","default_input_virtual":false,)"
            R"("input_processes_known":false})");
}

// A device built from others (Audio MIDI Setup's aggregate, or one the system built) can mix a
// virtual source into the input: as the default input it is no hardware, and it is listed.
TEST(MediaWatch, AggregateDefaultInputsAreNotHardware) {
  for (const std::string transport : {"aggregate", "auto_aggregate"}) {
    SCOPED_TRACE(transport);
    MediaWatchState state;
    AudioState audio;
    audio.devices = {{"MacBook Pro Microphone", "BuiltInMic", "built_in", true, false, false},
                     {"Meeting Mix", "mix-1", transport, true, true, true}};
    const std::vector<Json> events = media_events(state, {audio, std::nullopt}, 1.0);
    ASSERT_EQ(events.size(), 1u);
    const Json& e = events[0];
    EXPECT_EQ(e["devices"].dump(), R"([{"name":"Meeting Mix","transport":")" + transport +
                                       R"(","input":true,"output":true}])");
    EXPECT_EQ(e["default_input"], "Meeting Mix");
    EXPECT_EQ(e["default_input_transport"], transport);
    EXPECT_EQ(e["default_input_virtual"], true);
  }
}

}  // namespace
}  // namespace velmora
