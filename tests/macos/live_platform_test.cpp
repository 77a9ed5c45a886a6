// The live macOS back ends against a real window server: a program of ours opens one window that
// asks to be kept out of screen capture and one that does not, and the inventory, velmora-probe
// and the process listing must see them as they are. Runs on the CI's Macs; what the window
// server reports is printed, so the sharing states of each macOS version are in the log.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "environment/processes.h"
#include "environment/signatures.h"
#include "fakes/decoy_process.h"
#include "platform/window_list.h"
#include "probe/probe_run.h"
#include "windows/inventory.h"
#include "windows/permission.h"

extern char** environ;

namespace velmora {
namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

struct ShownWindow {
  std::int64_t number = 0;
  std::array<std::int64_t, 4> rect{};  // left, top, right, bottom
};

// Runs a program with its standard output in a pipe; terminated and reaped when it goes.
class Child {
 public:
  explicit Child(const std::vector<std::string>& argv) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    out_ = fds[0];
    if (rc != 0) {
      close(out_);
      throw std::runtime_error("cannot start " + argv[0]);
    }
  }
  ~Child() { stop(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }

  // The next line of output; "" when none comes within `timeout` or the output ends.
  std::string read_line(std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const auto nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return "";
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return "";
      char chunk[512];
      const ssize_t n = read(out_, chunk, sizeof chunk);
      if (n <= 0) return "";
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    close(out_);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
};

// The test program once its windows are up: its pid and name, and both windows as it made them.
struct SharingWindows {
  Child child{{VELMORA_SHARING_WINDOWS_PATH}};
  std::string name;
  std::map<std::string, ShownWindow> windows;  // "hidden", "shared"

  SharingWindows() {
    for (std::string line = child.read_line(std::chrono::seconds(30)); line != "ready";
         line = child.read_line(std::chrono::seconds(30))) {
      if (line.empty()) throw std::runtime_error("the test program did not report its windows");
      std::istringstream in(line);
      std::string kind;
      in >> kind;
      if (kind == "process") {
        long pid = 0;
        in >> pid >> std::ws;
        std::getline(in, name);
      } else if (kind == "window") {
        std::string role;
        ShownWindow w;
        std::int64_t x = 0, y = 0, width = 0, height = 0;
        in >> role >> w.number >> x >> y >> width >> height;
        w.rect = {x, y, x + width, y + height};
        windows[role] = w;
      }
    }
  }
};

const Json* find_window(const Json& list, std::int64_t number) {
  if (!list.is_array()) return nullptr;
  for (const Json& w : list) {
    const auto n = w.find("kCGWindowNumber");
    if (n != w.end() && n->is_number_integer() && n->get<std::int64_t>() == number) return &w;
  }
  return nullptr;
}

// The window list once both windows of the program are in it (the window server may lag behind
// the program's own view for a moment).
Json list_with(const SharingWindows& program) {
  Json list;
  for (int attempt = 0; attempt < 100; ++attempt) {
    list = copy_window_list(0);
    if (find_window(list, program.windows.at("hidden").number) != nullptr &&
        find_window(list, program.windows.at("shared").number) != nullptr) {
      return list;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ADD_FAILURE() << "the program's windows never appeared in the window list";
  return list;
}

// The inventory's own rule, over the list the test read, with the access the system gives.
bool states_masked(const Json& list, ScreenCaptureAccess access) {
  const std::vector<Json> windows(list.begin(), list.end());
  return sharing_states_masked(windows, access, getpid());
}

// What the inventory must say about the program's windows: `reported` says whether the hidden
// window's process is expected; the shared window is never.
void expect_records(const Json& records, const SharingWindows& program, bool reported,
                    bool titles_readable, const std::string& who) {
  SCOPED_TRACE(who);
  const ShownWindow& hidden = program.windows.at("hidden");
  std::vector<Json> ours;
  for (const Json& r : records) {
    EXPECT_NE(r.at("hwnd"), program.windows.at("shared").number) << r.dump();
    if (r.at("pid") == program.child.pid()) ours.push_back(r);
  }
  if (!reported) {
    EXPECT_TRUE(ours.empty()) << records.dump(1);
    for (const Json& r : records) {
      EXPECT_NE(r.at("heuristic"), "NS_SHARING_NONE") << r.dump();
    }
    return;
  }
  ASSERT_EQ(ours.size(), 1u) << records.dump(1);
  const Json& r = ours.front();
  EXPECT_EQ(r.at("hwnd"), hidden.number);
  EXPECT_EQ(r.at("class"), program.name);
  if (titles_readable) {
    EXPECT_EQ(r.at("title"), "Velmora hidden window");
  }
  EXPECT_EQ(r.at("rect"), Json(hidden.rect));
  EXPECT_EQ(r.at("wda"), 0);
  EXPECT_EQ(r.at("heuristic"), "NS_SHARING_NONE");
}

Json records_json(const std::vector<WindowRecord>& records) {
  Json out = Json::array();
  for (const WindowRecord& r : records) out.push_back(to_json(r));
  return out;
}

TEST(LiveWindows, OnlyTheWindowKeptOutOfCaptureIsReported) {
  SharingWindows program;
  const Json list = list_with(program);
  const Json* hidden = find_window(list, program.windows.at("hidden").number);
  const Json* shared = find_window(list, program.windows.at("shared").number);
  ASSERT_NE(hidden, nullptr);
  ASSERT_NE(shared, nullptr);
  std::printf("window list entry, NSWindowSharingNone: %s\n", hidden->dump().c_str());
  std::printf("window list entry, default sharing:     %s\n", shared->dump().c_str());

  const ScreenCaptureAccess access = screen_capture_access();
  const bool masked = states_masked(list, access);
  std::printf("Screen Recording access: %s; case: %s\n", access_text(access),
              masked ? "states masked, nothing may be reported"
                     : "states trusted, the hidden window must be reported");
  if (!masked) {
    // What the rest rests on: the window server reports the request to stay out of capture.
    // Only the window list's report is checked, never whether a capture leaves the window out:
    // AppKit now calls NSWindowSharingNone a legacy value that macOS no longer uses to hide
    // content, while the list still says what the app asked for, which is what the agent reports.
    EXPECT_EQ(hidden->value("kCGWindowSharingState", -1), 0)
        << "this macOS does not report NSWindowSharingNone as sharing state 0";
  }
  const bool titles = access == ScreenCaptureAccess::granted;

  std::set<std::int64_t> sticky;
  const Json records = records_json(_enum_windows(live_window_platform(), sticky));
  expect_records(records, program, !masked, titles, "_enum_windows");

  // Standard output holds one line, the records; standard error is for people.
  const ProbeRun windows = probe({"windows"});
  ASSERT_EQ(windows.status, 0) << windows.err;
  std::printf("velmora-probe windows, standard error: %s\n", windows.err.c_str());
  expect_records(Json::parse(windows.out), program, !masked, titles, "velmora-probe windows");

  const std::int64_t pid = program.child.pid();
  program.child.stop();
  for (const Json& r : records_json(_enum_windows(live_window_platform(), sticky))) {
    EXPECT_NE(r.at("pid"), pid) << "a process that has quit is still reported: " << r.dump();
  }
}

// The inventory knows the system's own window owners by where they live: every owner in the live
// window list that goes by one of the system names (the CI's Macs run in English) must live at a
// system owner's location, or its windows would be reported. Each one's paths are printed (none
// known: the name decides, as the inventory does then).
TEST(LiveWindows, SystemOwnersLiveWhereTheInventoryLooksForThem) {
  const Json list = copy_window_list(0);
  ASSERT_TRUE(list.is_array());
  std::map<std::int64_t, std::string> owners;
  for (const Json& w : list) {
    const std::string owner = w.value("kCGWindowOwnerName", std::string());
    const std::int64_t pid = w.value("kCGWindowOwnerPID", std::int64_t{0});
    if (pid > 0 && is_system_owner(owner)) owners.emplace(pid, owner);
  }
  std::map<std::int64_t, std::string> exes;
  for (const ProcessEntry& p : _list_processes()) exes.emplace(p.pid, p.exe);
  if (owners.empty()) std::printf("no window of a system owner in this session\n");
  for (const auto& [pid, owner] : owners) {
    const AppInfo app = lookup_running_app(pid);
    const OwnerLocation where{app.found ? app.path : std::string(), exes[pid]};
    std::printf("system owner %s, pid %lld: application \"%s\", executable \"%s\"\n", owner.c_str(),
                static_cast<long long>(pid), where.app_path.c_str(), where.exe.c_str());
    EXPECT_TRUE(is_system_owner(owner, where)) << owner << " lives elsewhere";
  }
}

TEST(LiveProcesses, ListingShowsOurProgramAndMatchesARenamedTool) {
  SharingWindows program;
  const fs::path program_path = fs::canonical(VELMORA_SHARING_WINDOWS_PATH);

  // A copy of sleep under a remote-access tool's name: the signatures go by name and path.
  testing::DecoyProcess sleeper("TeamViewer");
  ASSERT_GT(sleeper.pid(), 0);

  const std::vector<ProcessEntry> procs = _list_processes();
  const auto entry = [&procs](pid_t pid) {
    const auto it = std::find_if(procs.begin(), procs.end(),
                                 [pid](const ProcessEntry& p) { return p.pid == pid; });
    return it == procs.end() ? ProcessEntry{} : *it;
  };
  const ProcessEntry ours = entry(program.child.pid());
  std::printf("listed: %lld %s %s\n", static_cast<long long>(ours.pid), ours.name.c_str(),
              ours.exe.c_str());
  EXPECT_EQ(ours.pid, program.child.pid());
  EXPECT_EQ(ours.name, program.name);
  EXPECT_EQ(fs::path(ours.exe), program_path);

  const std::vector<ToolHit> hits = _detect_remote_tools(procs);
  const auto hit = std::find_if(hits.begin(), hits.end(),
                                [&](const ToolHit& h) { return h.pid == sleeper.pid(); });
  ASSERT_NE(hit, hits.end()) << "the copy named TeamViewer was not matched";
  EXPECT_EQ(hit->label, "TeamViewer");
  std::printf("matched: %s pid %lld %s\n", hit->label.c_str(), static_cast<long long>(hit->pid),
              hit->exe.c_str());
  EXPECT_EQ(hit->exe, sleeper.path());
  sleeper.end();

  // Hosted runners are virtual machines; either verdict is an answer, and the evidence is printed.
  const ProbeRun guest = probe({"guest"});
  std::printf("velmora-probe guest (exit %d):\n%s%s", guest.status, guest.out.c_str(),
              guest.err.c_str());
  EXPECT_TRUE(guest.status == 0 || guest.status == 1) << guest.err;
  EXPECT_EQ(guest.out.rfind("detected: ", 0), 0u) << guest.out;
}

// The agent runs its tools from fixed paths only, so each must be where the table says, and the
// ps fallback must parse what /bin/ps prints in the fixed environment.
TEST(LiveTools, EveryToolIsAtItsTablePathAndPsParses) {
  for (const auto& [name, path] : system_tool_paths()) {
    EXPECT_EQ(::access(path.c_str(), X_OK), 0) << name << " is not executable at " << path;
  }
  const std::string ps = safe_run_tool({"ps", "-axo", "pid=,comm="});
  const std::string own = std::to_string(getpid());
  bool found = false;
  for (std::size_t pos = 0; pos < ps.size();) {
    const std::size_t end = std::min(ps.find('\n', pos), ps.size());
    const auto entry = parse_ps_line(std::string_view(ps).substr(pos, end - pos));
    if (entry && std::to_string(entry->pid) == own) found = true;
    pos = end + 1;
  }
  EXPECT_TRUE(found) << "our own pid is missing from /bin/ps output:\n" << ps.substr(0, 2000);
  EXPECT_NE(safe_run_tool({"sysctl", "-n", "hw.model"}), "");
}

}  // namespace
}  // namespace velmora
