// velmora-probe check: what a candidate or support staff run before an exam. Every allowed server
// gets a signed and a legacy heartbeat, timed; then the same local findings the agent would
// report. The token is never printed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "commands.h"
#include "environment/processes.h"
#include "environment/signatures.h"
#include "environment/text.h"
#include "environment/vm_guest.h"
#include "platform/clock.h"
#include "platform/entitlements.h"
#include "probe_text.h"
#include "reporting/encode.h"
#include "reporting/events.h"
#include "service_args.h"
#include "windows/inventory.h"
#include "windows/permission.h"

namespace velmora::probe {
namespace {

struct TimedAttempt {
  AttemptResult result;
  double seconds = 0;
};

struct ServerCheck {
  std::string url;
  TimedAttempt signed_form;
  TimedAttempt legacy;
};

struct CheckReport {
  std::vector<ServerCheck> servers;
  ScreenRecordingCheck screen_recording;
  bool guest = false;
  std::vector<std::string> guest_evidence;
  std::vector<ToolHit> vm_tools;
  std::vector<ToolHit> remote_tools;
  std::vector<WindowRecord> windows;
  std::string windows_error;

  bool delivered() const {
    return std::ranges::any_of(servers, [](const auto& s) {
      return s.signed_form.result.accepted || s.legacy.result.accepted;
    });
  }
};

template <class Attempt>
TimedAttempt timed(Attempt attempt) {
  const auto start = std::chrono::steady_clock::now();
  TimedAttempt t{attempt(), 0};
  t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return t;
}

// One heartbeat per form and server, numbered 1, 2, ... within this check as a fresh agent run
// would number them, so a strict service sees seq climbing.
std::vector<ServerCheck> check_servers(const std::string& sid, const std::string& token,
                                       const DeliveryOptions& opt) {
  SeqCounter seq;
  const Clock clock = real_clock();
  std::vector<ServerCheck> out;
  for (const std::string& server : opt.servers) {
    ServerCheck c{server, {}, {}};
    const std::string compact = encode_compact(make_heartbeat(seq.next_seq(), clock.wall()));
    c.signed_form = timed([&] { return signed_attempt(server, sid, token, compact, opt); });
    const std::string spaced = encode_spaced(make_heartbeat(seq.next_seq(), clock.wall()));
    c.legacy = timed([&] { return legacy_attempt(server, sid, token, spaced, opt); });
    out.push_back(std::move(c));
  }
  return out;
}

void check_machine(CheckReport& r) {
  r.screen_recording = check_screen_recording();
  std::tie(r.guest, r.guest_evidence) =
      _detect_vm_guest(system_tool_runner(), read_hypervisor_facts, read_machine_identity);
  const std::vector<ProcessEntry> procs = _list_processes();
  IdentityCache identities(read_code_signature, user_home_directory(), read_true_entitlements);
  r.vm_tools = _detect_vm_host_tools(procs, identities.as_lookup());
  r.remote_tools = _detect_remote_tools(procs, identities.as_lookup());
  std::set<std::int64_t> sticky;
  try {
    r.windows = _enum_windows(live_window_platform(), sticky);
  } catch (const std::exception& e) {
    r.windows_error = e.what();
  }
}

// ---- the readable table ----

std::string attempt_text(const TimedAttempt& t) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f s", t.seconds);
  return (t.result.accepted ? std::string("accepted") : t.result.failure) + ", " + seconds;
}

void print_servers(const std::vector<ServerCheck>& servers) {
  std::size_t url_width = 6;
  std::size_t signed_width = 16;
  for (const auto& s : servers) {
    url_width = std::max(url_width, s.url.size());
    signed_width = std::max(signed_width, attempt_text(s.signed_form).size());
  }
  const int uw = static_cast<int>(url_width);
  const int sw = static_cast<int>(signed_width);
  std::printf("%-*s  %-*s  %s\n", uw, "server", sw, "signed heartbeat", "legacy heartbeat");
  for (const auto& s : servers) {
    std::printf("%-*s  %-*s  %s\n", uw, printable(s.url).c_str(), sw,
                attempt_text(s.signed_form).c_str(), attempt_text(s.legacy).c_str());
  }
}

void print_tools(const char* heading, const std::vector<ToolHit>& hits) {
  if (hits.empty()) {
    std::printf("%s: none\n", heading);
    return;
  }
  std::printf("%s: %zu\n", heading, hits.size());
  for (const ToolHit& h : hits) {
    std::printf("  %s\tpid %lld\t%s\t(%s)\n", h.label.c_str(), static_cast<long long>(h.pid),
                printable(h.exe).c_str(), printable(display_name_from_exe(h.exe, h.label)).c_str());
  }
}

void print_windows(const CheckReport& r) {
  if (!r.windows_error.empty()) {
    std::printf("capture-excluded windows: unknown (%s)\n", printable(r.windows_error).c_str());
    return;
  }
  if (r.windows.empty()) {
    std::printf("capture-excluded windows: none\n");
    return;
  }
  std::printf("capture-excluded windows: %zu\n", r.windows.size());
  for (const WindowRecord& w : r.windows) {
    std::printf("  pid %lld\t%s\t%s\t%s\n", static_cast<long long>(w.pid),
                printable(w.class_name).c_str(), printable(w.title).c_str(), w.heuristic.c_str());
  }
}

void print_table(const std::string& sid, const CheckReport& r) {
  std::printf("session: %s (token not shown)\n\n", printable(sid).c_str());
  print_servers(r.servers);
  std::printf("\nheartbeat delivered: %s\n", r.delivered() ? "yes" : "no");
  std::printf("screen recording permission: %s\n",
              screen_recording_verdict(r.screen_recording).c_str());
  std::printf("virtual-machine guest: %s\n", r.guest ? "yes" : "no");
  for (const auto& e : r.guest_evidence) std::printf("  evidence: %s\n", printable(e).c_str());
  print_tools("virtualisation tools", r.vm_tools);
  print_tools("remote-access tools", r.remote_tools);
  print_windows(r);
}

// ---- JSON ----

Json attempt_json(const TimedAttempt& t) {
  Json j = Json::object();
  j["accepted"] = t.result.accepted;
  j["seconds"] = t.seconds;
  j["failure"] = t.result.failure;
  return j;
}

Json tools_json(const std::vector<ToolHit>& hits) {
  Json out = Json::array();
  for (const ToolHit& h : hits) {
    out.push_back({{"label", h.label},
                   {"pid", h.pid},
                   {"exe", h.exe},
                   {"name", display_name_from_exe(h.exe, h.label)}});
  }
  return out;
}

Json report_json(const std::string& sid, const CheckReport& r) {
  Json servers = Json::array();
  for (const auto& s : r.servers) {
    servers.push_back({{"url", s.url},
                       {"signed", attempt_json(s.signed_form)},
                       {"legacy", attempt_json(s.legacy)}});
  }
  Json windows = Json::array();
  for (const auto& w : r.windows) windows.push_back(to_json(w));
  Json j = Json::object();
  j["sid"] = sid;
  j["servers"] = std::move(servers);
  j["heartbeat_delivered"] = r.delivered();
  // The answer acted on, under its old name; then both sources.
  j["screen_recording_probably_granted"] = r.screen_recording.granted();
  j["screen_recording"] = {{"system", access_text(r.screen_recording.system)},
                           {"window_list", r.screen_recording.window_list},
                           {"granted", r.screen_recording.granted()}};
  j["guest"] = {{"detected", r.guest}, {"evidence", r.guest_evidence}};
  j["vm_tools"] = tools_json(r.vm_tools);
  j["remote_tools"] = tools_json(r.remote_tools);
  j["windows"] = std::move(windows);
  j["windows_error"] = r.windows_error.empty() ? Json() : Json(r.windows_error);
  return j;
}

}  // namespace

int cmd_check(const Args& args) {
  const ArgReader reader(args,
                         {.values = {"--sid", "--token", "--token-file", "--servers", "--cacert"},
                          .switches = {"--json"}},
                         {"--pin"});
  const std::string sid = required_trimmed(reader, "--sid");
  const std::string token = required_token(reader);
  const bool json = reader.has("--json");
  const DeliveryOptions opt = delivery_options(reader);

  CheckReport report;
  report.servers = check_servers(sid, token, opt);
  check_machine(report);
  if (json) {
    // Process names and window titles are outside input and need not be valid UTF-8.
    std::printf(
        "%s\n",
        report_json(sid, report).dump(2, ' ', false, Json::error_handler_t::replace).c_str());
  } else {
    print_table(sid, report);
  }
  return report.delivered() ? 0 : 1;
}

}  // namespace velmora::probe
