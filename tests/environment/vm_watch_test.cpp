#include "environment/vm_watch.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <set>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "environment/signatures.h"

namespace velmora {
namespace {

struct Pass {
  // Most passes hold a guest flag and processes only: {guest, procs}.
  Pass(bool is_guest = false, std::vector<ProcessEntry> processes = {})
      : guest(is_guest), procs(std::move(processes)) {}
  bool guest = false;
  std::vector<ProcessEntry> procs;
  MediaSnapshot media;                              // nothing readable: no media events
  std::optional<std::vector<RawDisplay>> displays;  // nullopt: the query failed, no change
  bool remote_session = false;  // the agent's own desktop is driven from elsewhere
};

// Drives vm_watch_loop over scripted passes in simulated time. The stop signal is set while the
// last scripted pass lists its processes, so the loop ends at the pause after it.
class WatchLoop : public ::testing::Test {
 protected:
  EnvWatchDeps deps() {
    EnvWatchDeps d;
    d.shell = [this](const std::string& cmd) -> std::string {
      ++shell_calls;
      ++calls_of[cmd];
      if (cmd == "ioreg -l" && current().guest && !guest_by_flag) {
        return "+-o VMware7,1  <class IOPlatformExpertDevice, id 0x100000110>\n";
      }
      if (cmd == "sysctl -n machdep.cpu.brand_string") return cpu_brand;
      if (cmd == "sysctl -n hw.model") return hw_model;
      if (cmd == "system_profiler SPHardwareDataType") return profiler;
      return "";
    };
    d.hypervisor = [this] {
      ++flag_reads;
      HypervisorFacts f;
      f.vmm_present = guest_by_flag && current().guest ? 1 : 0;
      f.arch = CpuArch::arm64;
      return f;
    };
    d.list_processes = [this] {
      if (during_pass) during_pass();
      waiting_at_list.push_back(stop->beats().pending_since());
      std::vector<ProcessEntry> procs = current().procs;
      if (++pass_index >= passes.size()) stop->set();
      return procs;
    };
    d.clock.wall = [this] { return now; };
    d.clock.monotonic = [this] { return now; };
    d.clock.sleep = [this](double s) {
      sleeps.push_back(s);
      now += s;
      if (stop_after_sleeps == sleeps.size()) stop->set();
    };
    d.code_signature = code_signature;
    d.entitlements = entitlements;
    // The media and display steps come after the process list, in the pass that listed it.
    d.extension_events = extension_events;
    d.read_media = [this] { return listed().media; };
    d.list_displays = [this] { return listed().displays; };
    d.remote_session = [this] { return listed().remote_session; };
    d.own_pid = 4242;
    // Spaces and a second "/" resolve to the entry itself.
    d.server_base = " http://127.0.0.1:9// ";
    d.servers = {"http://127.0.0.1:7/", "http://127.0.0.1:9/"};
    return d;
  }
  const Pass& current() const {
    static const Pass none;
    return pass_index < passes.size() ? passes[pass_index] : none;
  }
  const Pass& listed() const {
    static const Pass none;
    return pass_index > 0 && pass_index <= passes.size() ? passes[pass_index - 1] : none;
  }
  void run() {
    EnvWatchDeps d = deps();
    d.post = [this](const std::string& base, const std::string& sid, const std::string& token,
                    const Json& event) -> PostResult {
      EXPECT_EQ(base, "http://127.0.0.1:9/");
      EXPECT_EQ(sid, "S1");
      EXPECT_EQ(token, "T1");
      events.push_back(event);
      waiting_at_post.push_back(stop->beats().pending_since());
      if (post_throws) throw std::runtime_error("caller's post failed");
      if (now < refuse_until) return false;
      if (refused_for_good && refused_for_good(event)) return PostResult::refused_for_good();
      delivered.push_back(event);
      return true;
    };
    d.diagnose = [this](std::string_view reason) { diagnosed.emplace_back(reason); };
    vm_watch_loop("S1", "T1", stop, std::move(d));
  }
  // Another session from the start, for a table of cases: these passes, every post refused for
  // the first `refuse_for` seconds.
  void run_again(std::vector<Pass> script, double refuse_for) {
    passes = std::move(script);
    pass_index = 0;
    now = 1000.0;
    refuse_until = now + refuse_for;
    events.clear();
    delivered.clear();
    stop = std::make_shared<StopEvent>();
    run();
  }
  static std::vector<std::string> types_of(const std::vector<Json>& posted) {
    std::vector<std::string> out;
    for (const Json& e : posted) out.push_back(e["type"].get<std::string>());
    return out;
  }
  std::vector<std::string> types() const { return types_of(events); }
  static Json tool(const Json& e) { return {e["pid"], e["exe"], e["reason"]}; }

  std::vector<Pass> passes;
  std::size_t pass_index = 0;
  std::string cpu_brand;
  std::string hw_model;
  double now = 1000.0;
  std::vector<double> sleeps;
  std::size_t stop_after_sleeps = 0;  // 0: never
  bool post_throws = false;
  bool extension_events = true;
  double refuse_until = 0.0;  // the service refuses every post before this time
  int shell_calls = 0;
  std::map<std::string, int> calls_of;  // shell calls by command line
  std::string profiler;                 // the hardware overview's output
  bool guest_by_flag = false;  // a pass's guest shows in the hypervisor flag, not in the registry
  int flag_reads = 0;
  SignatureReader code_signature;  // null: names and paths only
  EntitlementReader entitlements;  // null: none
  std::vector<Json> events;        // every post, delivered or not
  std::vector<Json> delivered;     // the posts the service accepted
  // Since when the oldest finding has waited, as the monitor loop would read it at each post and
  // at each process listing (after the pass's earlier findings went out).
  std::vector<std::optional<double>> waiting_at_post;
  std::vector<std::optional<double>> waiting_at_list;
  StopEventPtr stop = std::make_shared<StopEvent>();
  std::function<void()> during_pass;  // runs in each pass, before its processes are listed
  // After the outage, the service refuses these for good (an HTTP 400 to them, say).
  std::function<bool(const Json&)> refused_for_good;
  std::vector<std::string> diagnosed;
};

const ProcessEntry kAnyDesk{50, "AnyDesk", "/Applications/AnyDesk.app/Contents/MacOS/AnyDesk"};

TEST_F(WatchLoop, ToolReportedOnceWhileRunningAndOnceWhenGone) {
  for (int i = 0; i < 5; ++i) passes.push_back({false, {kAnyDesk}});
  passes.push_back({false, {}});
  passes.push_back({false, {}});
  run();
  ASSERT_EQ(types(), (std::vector<std::string>{"REMOTE_CLIENT_HIT", "REMOTE_CLIENT_GONE"}));
  EXPECT_EQ(tool(events[0]), (Json{50, "AnyDesk", "AnyDesk"}));
  EXPECT_EQ(tool(events[1]), tool(events[0]));
  EXPECT_GT(events[1]["ts"].get<double>(), events[0]["ts"].get<double>());
  // Six full pauses of 20 slices; the last pause ends at once on the stop signal.
  EXPECT_EQ(sleeps, std::vector<double>(6 * 20, 0.1));
}

// The build setting for the pause between passes: whole 0.1 s slices, rounded up, so a stop is
// still seen within one slice.
TEST_F(WatchLoop, PauseBetweenPassesFollowsTheSetting) {
  EXPECT_EQ(default_env_watch_deps().pass_pause_sec, ENV_PASS_PAUSE_SEC);
  const struct {
    double pause_sec;
    std::size_t slices;
  } cases[] = {{2.0, 20}, {5.0, 50}, {0.25, 3}, {0.1, 1}, {0.3, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pause_sec);
    passes = {{false, {}}, {false, {}}};
    pass_index = 0;
    sleeps.clear();
    stop = std::make_shared<StopEvent>();
    EnvWatchDeps d = deps();
    d.pass_pause_sec = c.pause_sec;
    d.post = [](const std::string&, const std::string&, const std::string&, const Json&) {
      return true;
    };
    vm_watch_loop("S1", "T1", stop, std::move(d));
    // One full pause after the first pass; the second pass sets the stop signal.
    EXPECT_EQ(sleeps, std::vector<double>(c.slices, 0.1));
  }
}

TEST_F(WatchLoop, EventOrderWithinAPassAndBothTables) {
  passes = {
      {false, {kAnyDesk}},
      {true, {{2, "vmware-citrix-helper", ""}, {3, "TeamViewer", "/opt/tv/TeamViewer"}}},
      {true, {}},
  };
  run();
  ASSERT_EQ(types(), (std::vector<std::string>{
                         "REMOTE_CLIENT_HIT", "ENVIRONMENT_VM_DETECTED", "REMOTE_CLIENT_HIT",
                         "REMOTE_CLIENT_HIT", "REMOTE_CLIENT_HIT", "REMOTE_CLIENT_GONE",
                         "REMOTE_CLIENT_GONE", "REMOTE_CLIENT_GONE", "REMOTE_CLIENT_GONE"}));
  EXPECT_EQ(events[1]["hint"], "ioreg_contains:vmware");
  // Host-tool hits before remote-access hits; an empty exe shows the label.
  EXPECT_EQ(tool(events[2]), (Json{2, "VMware", "VMware"}));
  EXPECT_EQ(tool(events[3]), (Json{2, "Citrix", "Citrix"}));
  EXPECT_EQ(tool(events[4]), (Json{3, "TeamViewer", "TeamViewer"}));
  EXPECT_EQ(tool(events[5]), tool(events[0]));
  std::vector<Json> gone = {tool(events[6]), tool(events[7]), tool(events[8])};
  std::vector<Json> hit = {tool(events[2]), tool(events[3]), tool(events[4])};
  std::sort(gone.begin(), gone.end());
  std::sort(hit.begin(), hit.end());
  EXPECT_EQ(gone, hit);
}

TEST_F(WatchLoop, SameKeyTwiceInOnePassPostsTwiceAndDepartsOnce) {
  passes = {
      {false, {{5, "AnyDesk", "/first/AnyDesk"}, {5, "anydesk", "/second/Other.app/x"}}},
      {false, {{5, "AnyDesk", "/reused/pid"}}},  // same key: nothing new
      {false, {}},
  };
  run();
  ASSERT_EQ(types(), (std::vector<std::string>{"REMOTE_CLIENT_HIT", "REMOTE_CLIENT_HIT",
                                               "REMOTE_CLIENT_GONE"}));
  EXPECT_EQ(events[0]["exe"], "AnyDesk");
  EXPECT_EQ(events[1]["exe"], "Other");
  EXPECT_EQ(events[2]["exe"], "Other");  // the cache kept the later hit
}

// A tool renamed to look like a system helper is known by its Team ID: one hit while it runs,
// one departure when it is gone, and its signature is read once, not in every pass.
TEST_F(WatchLoop, RenamedToolReportedOnceByItsSignature) {
  const ProcessEntry renamed{77, "systemhelper", "/Users/c/Library/Helpers/systemhelper"};
  const ProcessEntry other{78, "Finder",
                           "/System/Library/CoreServices/Finder.app/Contents/MacOS/Finder"};
  std::map<std::int64_t, int> reads;
  code_signature = [&reads](std::int64_t pid) -> std::optional<CodeSignature> {
    ++reads[pid];
    if (pid == 77) return CodeSignature{"H7UGFBUGV6", "com.teamviewer.TeamViewerHost", false};
    return CodeSignature{"", "com.apple.finder", false};
  };
  for (int i = 0; i < 4; ++i) passes.push_back({false, {renamed, other}});
  passes.push_back({false, {other}});
  run();
  ASSERT_EQ(types(), (std::vector<std::string>{"REMOTE_CLIENT_HIT", "REMOTE_CLIENT_GONE"}));
  EXPECT_EQ(tool(events[0]), (Json{77, "systemhelper", "TeamViewer"}));
  EXPECT_EQ(tool(events[1]), tool(events[0]));
  EXPECT_EQ(reads, (std::map<std::int64_t, int>{{77, 1}, {78, 1}}));
}

// A remote session is reported with the tool events: once when it begins, under the agent's own
// pid and a label of its own, and once when the desktop is back at the console.
TEST_F(WatchLoop, RemoteSessionReportedLikeAToolProcess) {
  const auto remote = [](Pass p) {
    p.remote_session = true;
    return p;
  };
  passes = {{false, {}},
            remote({false, {kAnyDesk}}),
            remote({false, {kAnyDesk}}),
            remote({false, {}}),
            {false, {}},
            {false, {}}};
  run();
  ASSERT_EQ(types(), (std::vector<std::string>{"REMOTE_CLIENT_HIT", "REMOTE_CLIENT_HIT",
                                               "REMOTE_CLIENT_GONE", "REMOTE_CLIENT_GONE"}));
  EXPECT_EQ(tool(events[0]), (Json{50, "AnyDesk", "AnyDesk"}));
  EXPECT_EQ(tool(events[1]),
            (Json{4242, std::string(kRemoteSessionLabel), std::string(kRemoteSessionLabel)}));
  EXPECT_EQ(tool(events[2]), tool(events[0]));
  EXPECT_EQ(tool(events[3]), tool(events[1]));
  EXPECT_EQ(default_env_watch_deps().remote_session(), false);  // never remote on this system
}

// A renamed VM host in Downloads: no signature is read there, the kernel's entitlements name it.
// One hit while it runs, one departure, and one question to the kernel for the process.
TEST_F(WatchLoop, VmHostKnownByItsEntitlementWhereNoSignatureIsRead) {
  const ProcessEntry renamed{88, "notes", "/Users/c/Downloads/notes"};
  int signature_reads = 0;
  int asked = 0;
  code_signature = [&signature_reads](std::int64_t) -> std::optional<CodeSignature> {
    ++signature_reads;
    return std::nullopt;
  };
  entitlements = [&asked](std::int64_t pid, const std::vector<std::string>&) {
    ++asked;
    return std::optional<std::vector<std::string>>(
        pid == 88 ? std::vector<std::string>{"com.apple.security.hypervisor"}
                  : std::vector<std::string>{});
  };
  for (int i = 0; i < 3; ++i) passes.push_back({false, {renamed}});
  passes.push_back({false, {}});
  run();
  ASSERT_EQ(types(), (std::vector<std::string>{"REMOTE_CLIENT_HIT", "REMOTE_CLIENT_GONE"}));
  EXPECT_EQ(tool(events[0]), (Json{88, "notes", "Hypervisor user"}));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(signature_reads, 0);  // Downloads: the file is never read
}

// Only the hypervisor flag can change within a session: a run of passes that detect it gives one
// event each.
TEST_F(WatchLoop, GuestReportedOncePerRunOfDetectingPasses) {
  guest_by_flag = true;
  for (bool g : {true, true, false, true, true}) passes.push_back({g, {}});
  run();
  EXPECT_EQ(types(),
            (std::vector<std::string>{"ENVIRONMENT_VM_DETECTED", "ENVIRONMENT_VM_DETECTED"}));
  EXPECT_EQ(events[0]["hint"], "hv_vmm_present:1");
}

// What the commands describe cannot change without a reboot: each runs until it has answered once
// in the session, and its answer stands; a failed command ("") runs again at the next pass. The
// flag is read in every pass.
TEST_F(WatchLoop, EachGuestSourceAnswersOncePerSession) {
  cpu_brand = "Apple M2 Pro\n";
  hw_model = "Mac14,12\n";
  profiler = "Model Name: MacBook Pro\n";
  passes = std::vector<Pass>(6, Pass{false, {kAnyDesk}});
  run();
  EXPECT_EQ(types(), std::vector<std::string>{"REMOTE_CLIENT_HIT"});
  EXPECT_EQ(calls_of, (std::map<std::string, int>{{"sysctl -n machdep.cpu.brand_string", 1},
                                                  {"sysctl -n hw.model", 1},
                                                  {"ioreg -l", 6},  // fails in every pass
                                                  {"system_profiler SPHardwareDataType", 1}}));
  EXPECT_EQ(flag_reads, 6);
}

// A guest found by its registry stays found for the session: one event, one run of each command.
TEST_F(WatchLoop, GuestFromTheRegistryStandsForTheSession) {
  passes = {{true, {}}, {false, {}}, {false, {}}, {true, {}}};
  run();
  EXPECT_EQ(types(), std::vector<std::string>{"ENVIRONMENT_VM_DETECTED"});
  EXPECT_EQ(calls_of["ioreg -l"], 1);
  EXPECT_EQ(calls_of.count("system_profiler SPHardwareDataType"), 0u);
  EXPECT_EQ(calls_of["sysctl -n hw.model"], 4);  // "": failed, so asked again in every pass
}

TEST_F(WatchLoop, GuestHintJoinsTheEvidenceInSourceOrder) {
  cpu_brand = "QEMU Virtual CPU version 2.5+\n";
  hw_model = "VMware7,1\n";
  passes = {{true, {}}};
  run();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["hint"],
            "cpu_brand:qemu virtual cpu version 2.5+;hw_model:vmware7,1;ioreg_contains:vmware");
}

TEST_F(WatchLoop, GuestHintIsCutTo512Characters) {
  cpu_brand = "VMware ";
  for (int i = 0; i < 600; ++i) cpu_brand += "\xC3\xA9";  // "é", two bytes each
  passes = {{true, {}}};
  run();
  ASSERT_EQ(events.size(), 1u);
  const std::string hint = events[0]["hint"].get<std::string>();
  const std::string head = "cpu_brand:vmware ";
  ASSERT_EQ(hint.substr(0, head.size()), head);
  EXPECT_EQ(hint.size(), head.size() + (512 - head.size()) * 2);
}

TEST_F(WatchLoop, StopSetBeforeTheFirstPassRunsNothing) {
  passes = {{true, {kAnyDesk}}};
  stop->set();
  run();
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(shell_calls, 0);
  EXPECT_TRUE(sleeps.empty());
}

TEST_F(WatchLoop, StopDuringAPauseEndsWithinOneSlice) {
  passes = {{false, {kAnyDesk}}, {false, {kAnyDesk}}};
  stop_after_sleeps = 7;
  run();
  EXPECT_EQ(pass_index, 1u);
  EXPECT_EQ(sleeps.size(), 7u);
  EXPECT_EQ(types(), std::vector<std::string>{"REMOTE_CLIENT_HIT"});  // no departures at the end
}

TEST_F(WatchLoop, FailureEscapingAPassEndsTheLoopQuietly) {
  passes = {{false, {kAnyDesk}}, {false, {}}};
  post_throws = true;
  run();
  EXPECT_EQ(events.size(), 1u);
  EXPECT_EQ(pass_index, 1u);
  EXPECT_TRUE(sleeps.empty());
}

// The service refuses every post for the first seconds of the session. A report that was not
// delivered waits and is posted again in later passes, each pass trying the oldest first and
// stopping at the first refusal; it arrives once, with the time it was made, and a departure is
// never posted before its hit was delivered.
struct OutageCase {
  const char* name;
  double refuse_for;  // seconds from the start
  std::vector<Pass> passes;
  std::vector<std::string> attempted;  // every post, in order
  std::vector<std::string> delivered;
};

void PrintTo(const OutageCase& c, std::ostream* os) { *os << c.name; }

class WatchOutage : public WatchLoop, public ::testing::WithParamInterface<OutageCase> {};

const char* const kGuest = "ENVIRONMENT_VM_DETECTED";
const char* const kHit = "REMOTE_CLIENT_HIT";
const char* const kGone = "REMOTE_CLIENT_GONE";
const std::vector<Pass> kComesAndGoes = {{false, {kAnyDesk}}, {false, {kAnyDesk}}, {false, {}},
                                         {false, {}},         {false, {}},         {false, {}}};
// Extension events: a transcriber reads the microphone through a loopback device, shown on the
// built-in panel.
const Pass kListening = [] {
  Pass p;
  AudioState audio;
  audio.devices = {{"BlackHole 2ch", "BlackHole2ch_UID", "virtual", true, true, true}};
  audio.processes = std::vector<AudioProcess>{
      {900, "com.example.cue", true, "/Applications/Cue.app/Contents/MacOS/Cue", 1, ""}};
  p.media.audio = audio;
  p.displays = std::vector<RawDisplay>{{1, true, true, true, false, 0, 3024, 1964, 1552, 41040}};
  return p;
}();

TEST_P(WatchOutage, UndeliveredReportsWaitAndArriveOnce) {
  const OutageCase& c = GetParam();
  const double start = now;
  refuse_until = now + c.refuse_for;
  passes = c.passes;
  run();
  EXPECT_EQ(types(), c.attempted);
  EXPECT_EQ(types_of(delivered), c.delivered);
  for (const Json& e : delivered) {
    // Found in the first pass.
    if (e["type"] != kGone) {
      EXPECT_EQ(e["ts"], start) << e.dump();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WatchOutage,
    ::testing::Values(
        // Passes at 0, 2 and 4 s try the guest alone; the pass at 6 s delivers both.
        OutageCase{"blocked_first_seconds",
                   5.0,
                   std::vector<Pass>(5, Pass{true, {kAnyDesk}}),
                   {kGuest, kGuest, kGuest, kGuest, kHit},
                   {kGuest, kHit}},
        OutageCase{"one_refused_post", 1.0, kComesAndGoes, {kHit, kHit, kGone}, {kHit, kGone}},
        // Gone at 4 s while its hit still waits: the departure queues behind it.
        OutageCase{"tool_comes_and_goes_during_the_outage",
                   7.0,
                   kComesAndGoes,
                   {kHit, kHit, kHit, kHit, kHit, kGone},
                   {kHit, kGone}},
        OutageCase{"outage_outlasts_the_session",
                   100.0,
                   kComesAndGoes,
                   {kHit, kHit, kHit, kHit, kHit, kHit},
                   {}},
        // Media and display findings wait like the others; nothing changes after the first pass.
        OutageCase{
            "media_and_displays_wait_too",
            3.0,
            std::vector<Pass>(3, kListening),
            {"AUDIO_DEVICES", "AUDIO_DEVICES", "AUDIO_DEVICES", "AUDIO_INPUT_START", "DISPLAYS"},
            {"AUDIO_DEVICES", "AUDIO_INPUT_START", "DISPLAYS"}}),
    [](const ::testing::TestParamInfo<OutageCase>& param) { return param.param.name; });

// The monitor loop reads how long the oldest finding has waited from the session's beats at any
// moment: a finding counts as waiting from when it was made, during its first delivery too, and
// stops counting the moment it is delivered, not at the end of the pass.
TEST_F(WatchLoop, TheOldestWaitIsPublishedAsItChanges) {
  refuse_until = now + 7.0;  // passes at 1000, 1002, 1004 and 1006 s refused; 1008 s delivers
  passes = kComesAndGoes;    // the hit is made at 1000 s, its departure at 1004 s
  run();
  ASSERT_EQ(types(), (std::vector<std::string>{kHit, kHit, kHit, kHit, kHit, kGone}));
  const std::optional<double> none;
  // The pauses add up their 0.1 s slices: compare to the millisecond.
  const auto ms = [](std::vector<std::optional<double>> seen) {
    for (auto& t : seen) {
      if (t) t = std::round(*t * 1000) / 1000;
    }
    return seen;
  };
  // The first try of the hit, its retries at 1002, 1004 (the departure queues), 1006 and 1008
  // s, then the departure, behind the delivered hit.
  EXPECT_EQ(ms(waiting_at_post),
            (std::vector<std::optional<double>>{1000.0, 1000.0, 1000.0, 1000.0, 1000.0, 1004.0}));
  // Each pass lists its processes after its retries: still waiting until 1008 s, then nothing.
  EXPECT_EQ(ms(waiting_at_list),
            (std::vector<std::optional<double>>{none, 1000.0, 1000.0, 1000.0, none, none}));
}

// A candidate who blocks the network while starting tool after tool and changing the media facts
// must not grow the agent without bound, nor lose a tool hit: past 256 waiting findings the oldest
// extension finding is dropped, never a hit or a departure, and after the outage the service hears
// how many were dropped. With the extension events off nothing but the hits and departures goes
// out.
TEST_F(WatchLoop, FullOutboxDropsExtensionFindingsOnlyAndSaysHowMany) {
  Pass listening;  // 100 processes read the microphone: one AUDIO_DEVICES and 100 starts
  AudioState audio;
  audio.devices = {{"BlackHole 2ch", "BlackHole2ch_UID", "virtual", true, true, true}};
  audio.processes = std::vector<AudioProcess>{};
  for (std::int64_t pid = 1001; pid <= 1100; ++pid) {
    audio.processes->push_back({pid, "com.example.cue", true, "/usr/bin/cue", 1, ""});
  }
  listening.media.audio = audio;
  const struct {
    const char* name;
    std::int64_t tools;
    bool leave;        // the tools leave again during the outage
    bool extension;    // extension events on
    std::size_t kept;  // media findings delivered after the outage
  } cases[] = {
      // 101 + 200 waiting: the 45 oldest media findings go.
      {"200 tools", 200, false, true, 56},
      // The hits alone pass the bound: every media finding goes, every hit and departure stays.
      {"300 tools that leave", 300, true, true, 0},
      {"300 tools, extension events off", 300, true, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pass tools = listening;
    for (std::int64_t pid = 1; pid <= c.tools; ++pid) tools.procs.push_back({pid, "AnyDesk", ""});
    // Refused at 0, 2 and 4 s; the pass at 6 s delivers.
    const Pass& last = c.leave ? listening : tools;
    extension_events = c.extension;
    run_again({listening, tools, last, last}, 5.0);
    std::vector<std::int64_t> hits;
    std::vector<std::int64_t> gone;
    std::vector<std::int64_t> media;
    std::vector<Json> reports;
    for (const Json& e : delivered) {
      if (e["type"] == kHit) hits.push_back(e["pid"].get<std::int64_t>());
      if (e["type"] == kGone) gone.push_back(e["pid"].get<std::int64_t>());
      if (e["type"] == "AUDIO_INPUT_START") media.push_back(e["pid"].get<std::int64_t>());
      if (e["type"] == "OUTBOX_DROPPED") reports.push_back(e);
    }
    std::vector<std::int64_t> all(static_cast<std::size_t>(c.tools));
    std::iota(all.begin(), all.end(), 1);
    EXPECT_EQ(hits, all);
    EXPECT_EQ(gone, c.leave ? all : std::vector<std::int64_t>{});
    // The newest media findings survive, in order.
    std::vector<std::int64_t> newest(c.kept);
    std::iota(newest.begin(), newest.end(), 1101 - static_cast<std::int64_t>(c.kept));
    EXPECT_EQ(media, newest);
    if (!c.extension) {
      EXPECT_EQ(delivered.size(), hits.size() + gone.size());
      continue;
    }
    // Once, after every waiting finding, in the pass at 6 s.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], delivered.back());
    EXPECT_EQ(reports[0].size(), 4u);
    EXPECT_NEAR(reports[0]["ts"].get<double>(), 1006.0, 1e-6);
    EXPECT_EQ(reports[0]["dropped"], 101 - c.kept);
    EXPECT_EQ(reports[0]["refused"], 0);
  }
}

// Tools found while the outbox is full leave, during the outage or after it: the service hears of
// a departure only after it has heard of the hit, and of every delivered hit's departure.
TEST_F(WatchLoop, NoDepartureOfAHitTheServiceNeverReceived) {
  std::vector<ProcessEntry> many;
  for (std::int64_t pid = 1; pid <= 300; ++pid) many.push_back({pid, "AnyDesk", ""});
  const Pass none{false, {}};
  const Pass all{false, many};
  // The passes at 0 and 2 s are refused, the one at 4 s delivers.
  const struct {
    const char* name;
    std::vector<Pass> passes;
  } cases[] = {
      {"gone at 2 s, during the outage", {all, none, none, none}},
      {"gone at 6 s, after it", {all, all, all, none, none}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run_again(c.passes, 3.0);
    std::set<std::int64_t> hits;
    std::set<std::int64_t> gone;
    std::vector<std::int64_t> unheard;  // departures of hits not delivered before them
    for (const Json& e : delivered) {
      const auto pid = e["pid"].get<std::int64_t>();
      if (e["type"] == kHit) {
        hits.insert(pid);
        continue;
      }
      ASSERT_EQ(e["type"], kGone);
      if (!hits.contains(pid)) unheard.push_back(pid);
      gone.insert(pid);
    }
    EXPECT_TRUE(unheard.empty()) << unheard.size() << " departures of hits never received, pid "
                                 << (unheard.empty() ? 0 : unheard.front()) << " first";
    EXPECT_FALSE(hits.empty());
    // Every delivered hit's departure arrived too.
    EXPECT_TRUE(std::includes(gone.begin(), gone.end(), hits.begin(), hits.end()));
  }
}

// The monitor loop stops finishing its passes: with the extension events on, the service hears
// of it once when its beat is overdue and once when it beats again, with how long it was silent.
TEST_F(WatchLoop, AStalledMonitorLoopIsToldOnceAndItsRecoveryOnce) {
  // Passes at 1000, 1002, ... s; the monitor loop last finished a pass half a second before each
  // of the first three and of those from 1020 s on, and none in between.
  during_pass = [this] {
    if (pass_index <= 2 || pass_index >= 10) stop->beats().monitor_pass(now - 0.5);
  };
  double stalled_at = 1000.0;  // the first pass that finds the beat of 1003.5 s overdue
  while (stalled_at - 1003.5 <= MONITOR_STALL_SEC) stalled_at += 2.0;
  ASSERT_LT(stalled_at, 1020.0);
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on);
    extension_events = on;
    run_again(std::vector<Pass>(14, Pass{}), 0.0);
    if (!on) {
      EXPECT_TRUE(events.empty());
      continue;
    }
    ASSERT_EQ(types(), (std::vector<std::string>{std::string(kWatchStalledEvent),
                                                 std::string(kWatchRecoveredEvent)}));
    EXPECT_EQ(events[0].size(), 3u);
    EXPECT_EQ(events[0]["watch"], "windows");
    EXPECT_NEAR(events[0]["ts"].get<double>(), stalled_at, 1e-6);
    EXPECT_EQ(events[1].size(), 4u);
    EXPECT_EQ(events[1]["watch"], "windows");
    EXPECT_NEAR(events[1]["ts"].get<double>(), 1020.0, 1e-6);
    // From its last beat before the stall to the pass that saw it beat again.
    EXPECT_NEAR(events[1]["stalled_sec"].get<double>(), 1020.0 - 1003.5, 1e-6);
  }
}

// A finding that the service refuses for good (an extension type it does not know, a finding too
// large for it) must not hold back every later finding for the rest of the session: it leaves the
// outbox at once, the findings behind it go on in the same pass, its departure is never posted,
// and the count goes to the diagnosis and, with the extension events on, to the service.
TEST_F(WatchLoop, AFindingRefusedForGoodIsSetAsideAndBlocksNothing) {
  const ProcessEntry team_viewer{60, "TeamViewer", "/opt/tv/TeamViewer"};
  const auto any_desk = [](const Json& e) { return e.value("pid", 0) == 50; };
  const auto not_of_the_seven = [](const Json& e) {
    const std::string type = e["type"].get<std::string>();
    return type != kHit && type != kGone && type != kGuest;
  };
  Pass listening_with_tool = kListening;
  listening_with_tool.procs = {team_viewer};
  const auto label = [](const Json& e) {
    return e["type"].get<std::string>() + (e.contains("pid") ? " " + e["pid"].dump() : "");
  };
  const struct {
    const char* name;
    std::function<bool(const Json&)> refused;
    double refuse_for;  // every post fails for this long first
    std::vector<Pass> passes;
    std::vector<std::string> delivered;  // with the extension events on, OUTBOX_DROPPED aside
    std::size_t set_aside_on;            // findings set aside with the extension events on
    std::size_t set_aside_off;           // and off
  } cases[] = {
      {"a tool hit refused when it is made",
       any_desk,
       0.0,
       {{false, {kAnyDesk, team_viewer}}, {false, {kAnyDesk, team_viewer}}, {false, {}}},
       {"REMOTE_CLIENT_HIT 60", "REMOTE_CLIENT_GONE 60"},
       1,
       1},
      // Queued at 0 s, gone at 2 s; at 6 s the service is back and refuses the hit at the head.
      {"a tool hit refused after an outage, gone meanwhile",
       any_desk,
       5.0,
       {{false, {kAnyDesk, team_viewer}}, {false, {}}, {false, {}}, {false, {}}},
       {"REMOTE_CLIENT_HIT 60", "REMOTE_CLIENT_GONE 60"},
       1,
       1},
      // The media and display findings of the first pass are refused; the tool found at 2 s is
      // not held back by them.
      {"a service without the extension types",
       not_of_the_seven,
       0.0,
       {kListening, listening_with_tool, kListening, kListening},
       {"REMOTE_CLIENT_HIT 60", "REMOTE_CLIENT_GONE 60"},
       3,
       0},
  };
  for (const auto& c : cases) {
    for (const bool on : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (on ? ", extension events on" : ", off"));
      extension_events = on;
      refused_for_good = c.refused;
      diagnosed.clear();
      run_again(c.passes, c.refuse_for);
      std::vector<std::string> got;
      std::vector<Json> reports;
      for (const Json& e : delivered) {
        if (e["type"] == "OUTBOX_DROPPED") {
          reports.push_back(e);
        } else {
          got.push_back(label(e));
        }
      }
      std::vector<std::string> expected;
      for (const std::string& l : c.delivered) {
        if (on || l.starts_with("REMOTE_CLIENT")) expected.push_back(l);
      }
      EXPECT_EQ(got, expected);
      for (const Json& e : events) EXPECT_NE(label(e), "REMOTE_CLIENT_GONE 50") << "posted";
      const std::size_t set_aside = on ? c.set_aside_on : c.set_aside_off;
      EXPECT_EQ(diagnosed.size(), set_aside);
      if (!diagnosed.empty()) {
        EXPECT_TRUE(
            diagnosed.back().ends_with("(" + std::to_string(set_aside) + " in this session)"))
            << diagnosed.back();
      }
      for (const std::string& d : diagnosed) EXPECT_EQ(d.find("T1"), std::string::npos) << d;
      const auto told = std::ranges::count(types(), "OUTBOX_DROPPED");
      if (!on) {
        EXPECT_EQ(told, 0);
        continue;
      }
      // Told once, whether the service took the report or refused it too.
      EXPECT_EQ(told, 1);
      if (c.refused(make_extension_event(kOutboxDroppedEvent, 0.0, Json::object()))) continue;
      EXPECT_EQ(reports.size(), 1u);
      if (reports.size() != 1) continue;
      EXPECT_EQ(reports[0]["dropped"], 0);
      EXPECT_EQ(reports[0]["refused"], set_aside);
      EXPECT_EQ(reports[0].size(), 4u);
    }
  }
}

}  // namespace
}  // namespace velmora
