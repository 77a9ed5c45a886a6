// velmora-probe record on this machine: the file it writes is a recording that `windows
// --recording` replays, with the live process list in every frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/recorded/window_recording.h"
#include "probe_run.h"

namespace velmora {
namespace {

TEST(ProbeRecord, WritesARecordingThatReplays) {
  const std::string out =
      ::testing::TempDir() + "probe-record-" + std::to_string(::getpid()) + ".json";
  const ProbeRun rec = probe({"record", out, "--frames", "2", "--interval", "0.05", "--redact"});
  ASSERT_EQ(rec.status, 0) << rec.err;
  EXPECT_NE(rec.out.find("recorded 2 frame(s)"), std::string::npos) << rec.out;

  WindowRecording recording = WindowRecording::load(out);
  ASSERT_EQ(recording.frame_count(), 2u);
  for (int i = 0; i < 2; ++i) {
    const RecordedFrame& frame = recording.advance();
    ASSERT_TRUE(frame.processes.has_value());
    // The probe saw itself running.
    EXPECT_TRUE(std::any_of(
        frame.processes->begin(), frame.processes->end(),
        [](const RawProcess& p) { return p.exe && p.exe->ends_with("/velmora-probe"); }));
  }
#ifndef __APPLE__
  // No window server here: every frame's inventory is empty.
  const ProbeRun replay = probe({"windows", "--recording", out});
  EXPECT_EQ(replay.status, 0) << replay.err;
  EXPECT_EQ(replay.out, "[]\n[]\n");
#endif
  std::filesystem::remove(out);
}

TEST(ProbeRecord, RefusesBadUsage) {
  const std::vector<std::vector<std::string>> cases = {
      {"record"},
      {"record", "--frames", "2"},
      {"record", "x.json", "--frames", "0"},
      {"record", "x.json", "--frames", "2x"},
      {"record", "x.json", "--interval", "-1"},
      {"record", "x.json", "--colour"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.back());
    const ProbeRun r = probe(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("usage: velmora-probe record OUT.json"), std::string::npos) << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists("x.json"));
  // The recording is the command's output: not written is the probe's output failure, 3.
  // Said before any frame is recorded, with the reason.
  const std::string dir = ::testing::TempDir() + "probe-record-ro-" + std::to_string(::getpid());
  std::filesystem::create_directory(dir);
  std::filesystem::permissions(
      dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const bool root = ::geteuid() == 0;  // root writes into any folder
  const struct {
    std::string path;
    std::string why;
  } unwritable[] = {
      {"/nonexistent-dir/x.json", "no such folder /nonexistent-dir"},
      {dir, "it is a folder"},
      {dir + "/x.json", "Permission denied in the folder " + dir},
  };
  for (const auto& c : unwritable) {
    if (root && c.why.starts_with("Permission")) continue;
    const ProbeRun r = probe({"record", c.path, "--frames", "2", "--interval", "3"});
    EXPECT_EQ(r.status, 3) << c.path;
    EXPECT_EQ(r.err, "velmora-probe record: cannot write " + c.path + ": " + c.why + "\n");
    EXPECT_EQ(r.out, "");
  }
  const ProbeRun folder = probe({"windows", "--recording", dir});
  EXPECT_EQ(folder.status, 2);
  EXPECT_EQ(folder.err.substr(0, folder.err.find('\n')),
            "velmora-probe windows: cannot read the recording " + dir + ": it is a folder");
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace velmora
