// The live audio and camera back ends on a real Mac: the device and process lists answer, in the
// vocabulary the events use, from this process without any permission (a test run shows no
// prompt: if one came up, the CI's Mac would sit on it and the job would time out). What the
// system reports is printed, so each macOS version's answer is in the log.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "platform/media_devices.h"

namespace velmora {
namespace {

const std::set<std::string> kTransports = {
    "built_in", "usb",         "bluetooth",      "bluetooth_le", "pci",         "firewire",
    "hdmi",     "displayport", "airplay",        "avb",          "thunderbolt", "continuity",
    "virtual",  "aggregate",   "auto_aggregate", "unknown"};

TEST(LiveMedia, AudioDevicesAndListenersAnswer) {
  const std::optional<AudioState> audio = read_audio_state();
  ASSERT_TRUE(audio.has_value());
  int defaults = 0;
  for (const AudioDevice& d : audio->devices) {
    std::printf("audio device: %s [%s] transport=%s input=%d output=%d default_input=%d\n",
                d.name.c_str(), d.uid.c_str(), d.transport.c_str(), d.input, d.output,
                d.default_input);
    EXPECT_TRUE(kTransports.contains(d.transport)) << d.transport;
    defaults += d.default_input ? 1 : 0;
  }
  EXPECT_LE(defaults, 1);
  if (__builtin_available(macOS 14.2, *)) {
    ASSERT_TRUE(audio->processes.has_value());
    for (const AudioProcess& p : *audio->processes) {
      std::printf("reads input: pid %lld %s %s (parent %lld %s)\n", static_cast<long long>(p.pid),
                  p.bundle_id.c_str(), p.exe.c_str(), static_cast<long long>(p.parent_pid),
                  p.parent_exe.c_str());
      EXPECT_TRUE(p.running_input);
      EXPECT_GT(p.pid, 0);
    }
  } else {
    EXPECT_FALSE(audio->processes.has_value());
  }
}

TEST(LiveMedia, CamerasAnswer) {
  const auto cameras = read_cameras();
  ASSERT_TRUE(cameras.has_value());
  for (const CameraDevice& c : *cameras) {
    std::printf("camera: %s [%s] transport=%s in_use=%d\n", c.name.c_str(), c.model.c_str(),
                c.transport.c_str(), c.in_use);
    EXPECT_TRUE(kTransports.contains(c.transport)) << c.transport;
  }
}

}  // namespace
}  // namespace velmora
