// Audio and camera facts in recordings: written by the recorder, read back unchanged, left out of
// old recordings, refused when malformed, and replayed one frame per environment pass.
#include "platform/recorded/media_recording.h"

#include <gtest/gtest.h>

#include <chrono>

#include "windows/recorded_platform.h"
#include "windows/recorder.h"

namespace velmora {
namespace {

AudioState sample_audio() {
  AudioState a;
  a.devices = {{"MacBook Pro Microphone", "BuiltIn", "built_in", true, false, false},
               {"Loopback Audio", "LB", "virtual", true, true, true}};
  a.processes = std::vector<AudioProcess>{
      {812, "com.google.Chrome.helper", true, "/Users/alice/Applications/Chrome.app/x", 640,
       "/Users/alice/Applications/Chrome.app/Contents/MacOS/Chrome"}};
  return a;
}

const std::vector<CameraDevice> kCameras = {{"FaceTime HD Camera", "FT", "built_in", false},
                                            {"Virtual Cam", "", "virtual", true}};

TEST(MediaRecording, RecordedFactsReadBackAndRedactPaths) {
  WindowPlatform platform;
  platform.copy_window_list = [](std::uint32_t) { return Json::array(); };
  platform.lookup_app = [](std::int64_t) { return AppInfo{}; };
  platform.list_processes = [] { return std::vector<ProcessEntry>{}; };
  int reads = 0;
  std::vector<RecordedFrame> frames = record_frames(
      platform, 2, std::chrono::milliseconds(0), [](std::chrono::milliseconds) {},
      [&reads]() -> MediaSnapshot {
        // The second frame: the process list unreadable, cameras unreadable.
        if (reads++ == 0) return {sample_audio(), kCameras, std::vector<std::string>{"OBS.plugin"}};
        AudioState a = sample_audio();
        a.processes.reset();
        return {a, std::nullopt};
      });
  redact_recording(frames);
  const WindowRecording back =
      WindowRecording::parse(recording_json(frames, ScreenCaptureAccess::unknown).dump());
  const std::vector<MediaSnapshot> media = MediaReplay::of(back);
  ASSERT_EQ(media.size(), 2u);
  AudioState expected = sample_audio();
  (*expected.processes)[0].exe = "/Users/user/Applications/Chrome.app/x";
  (*expected.processes)[0].parent_exe = "/Users/user/Applications/Chrome.app/Contents/MacOS/Chrome";
  EXPECT_EQ(media[0].audio, expected);
  EXPECT_EQ(media[0].cameras, kCameras);
  EXPECT_EQ(media[0].camera_plugins, std::vector<std::string>{"OBS.plugin"});
  EXPECT_FALSE(media[1].camera_plugins);
  ASSERT_TRUE(media[1].audio);
  EXPECT_FALSE(media[1].audio->processes);
  EXPECT_FALSE(media[1].cameras);
}

TEST(MediaRecording, OldRecordingsHaveNoMediaFactsAndPartialEntriesTakeEmptyValues) {
  const WindowRecording old = WindowRecording::parse(R"({"frames":[{"windows":[]}]})");
  MediaReplay replay(MediaReplay::of(old));
  EXPECT_TRUE(replay.empty());
  EXPECT_FALSE(replay.next().audio);

  const WindowRecording partial = WindowRecording::parse(
      R"({"frames":[{"windows":[],"audio":{"devices":[{"name":"Mic"}]},"cameras":[{}]}]})");
  const MediaSnapshot m = MediaReplay::of(partial)[0];
  ASSERT_TRUE(m.audio);
  EXPECT_EQ(m.audio->devices,
            (std::vector<AudioDevice>{{"Mic", "", "unknown", false, false, false}}));
  EXPECT_FALSE(m.audio->processes);
  EXPECT_EQ(m.cameras, (std::vector<CameraDevice>{{"", "", "unknown", false}}));
  EXPECT_FALSE(m.camera_plugins);
}

TEST(MediaRecording, MalformedFactsAreRefusedWithWhere) {
  const std::pair<const char*, const char*> cases[] = {
      {R"("audio":[])", "frames[0].audio: expected an object"},
      {R"("audio":{"devices":{}})", "frames[0].audio.devices: expected an array"},
      {R"("audio":{"devices":[{"input":"yes"}]})",
       "frames[0].audio.devices[0].input: expected true or false"},
      {R"("audio":{"processes":[{"pid":1.5}]})",
       "frames[0].audio.processes[0].pid: expected an integer"},
      {R"("cameras":[{"name":7}])", "frames[0].cameras[0].name: expected text"},
      {R"("cameras":null)", "frames[0].cameras: expected an array"},
      {R"("camera_plugins":["a.plugin",1])", "frames[0].camera_plugins[1]: expected text"},
  };
  for (const auto& [member, message] : cases) {
    const std::string text = std::string(R"({"frames":[{"windows":[],)") + member + "}]}";
    try {
      (void)WindowRecording::parse(text);
      ADD_FAILURE() << member;
    } catch (const RecordingError& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
}

TEST(MediaRecording, ReplayTakesOneFramePerPassAndRepeatsTheLast) {
  std::vector<MediaSnapshot> frames(3);
  frames[0].cameras = std::vector<CameraDevice>{{"a", "", "usb", false}};
  frames[2].cameras = std::vector<CameraDevice>{{"c", "", "usb", true}};
  MediaReplay replay(frames);
  EXPECT_EQ(replay.next().cameras, frames[0].cameras);
  EXPECT_FALSE(replay.next().cameras);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(replay.next().cameras, frames[2].cameras);
}

// By time, one frame a second as the window list's replay takes them: the last stands, or the
// loop comes round again.
TEST(MediaRecording, ReplayByTimeFollowsTheWindowListsPace) {
  std::vector<MediaSnapshot> frames(3);
  for (int i = 0; i < 3; ++i) {
    frames[static_cast<std::size_t>(i)].cameras =
        std::vector<CameraDevice>{{std::to_string(i), "", "usb", false}};
  }
  const MediaReplay replay(frames);
  const auto name = [&replay](double s, bool loop) {
    return (*replay.at(s, loop).cameras)[0].name;
  };
  const std::pair<double, std::string> held[] = {{-1.0, "0"}, {0.0, "0"}, {0.99, "0"}, {1.0, "1"},
                                                 {2.5, "2"},  {7.0, "2"}, {1e300, "2"}};
  for (const auto& [s, expected] : held) EXPECT_EQ(name(s, false), expected) << s;
  const std::pair<double, std::string> looped[] = {{2.5, "2"}, {3.0, "0"}, {7.2, "1"}};
  for (const auto& [s, expected] : looped) EXPECT_EQ(name(s, true), expected) << s;
}

}  // namespace
}  // namespace velmora
