// velmora-probe encode, sign and send, and the option rules of every command, run as a separate
// process the way support staff and black-box tests use them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "base/json.h"
#include "fakes/test_pki.h"
#include "fakes/test_server.h"
#include "probe_run.h"

namespace velmora {
namespace {

using testing::closed_port;
using testing::respond;
using testing::serve_accepting_service;
using testing::TestServer;

TEST(ProbeEncode, Cases) {
  const struct {
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string out;
  } cases[] = {
      {{"encode"},
       R"({"type":"HEARTBEAT","seq":1,"ts":12.5})",
       0,
       R"({"type":"HEARTBEAT","seq":1,"ts":12.5})"},
      {{"encode", "--spaced"},
       R"({"type":"HEARTBEAT","seq":1,"ts":12.5})",
       0,
       R"({"type": "HEARTBEAT", "seq": 1, "ts": 12.5})"},
      // Member order as written, 1 versus 1.0 kept, numbers and text in the agent's own form.
      {{"encode"},
       "{ \"z\" : 1.0, \"a\" : [1, 2.50, 1E-5, \"\xC3\xA9/\\u007f\"] }\n",
       0,
       R"({"z":1.0,"a":[1,2.5,1e-05,"\u00e9/\u007f"]})"},
      {{"encode"}, "not json", 2, ""},
      {{"encode"}, "[1, 2]", 2, ""},
      {{"encode"}, "", 2, ""},
      {{"encode"}, "{\"a\":\"\xFF\"}", 2, ""},  // not UTF-8
      {{"encode", "--sorted"}, "{}", 2, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const ProbeRun r = probe(c.args, c.input);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
    if (c.status == 2) {
      EXPECT_NE(r.err.find("usage"), std::string::npos) << r.err;
    }
  }
}

TEST(ProbeSign, PrintsTheSignatureLine) {
  const ProbeRun r = probe({"sign", "--token", "Jefe"}, "what do ya want for nothing?");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843\n");
  EXPECT_EQ(probe({"sign"}, "body").status, 2);
}

// An answer that could not be written is no answer: exit 3, never 0; with a message when the
// disk is full, quietly when the reader went away on purpose (`velmora-probe processes | head`).
TEST(ProbeOutput, AFailedWriteIsAnError) {
  const ProbeRun full = probe({"sign", "--token", "Jefe"}, "body", "> /dev/full");
  EXPECT_EQ(full.status, 3);
  EXPECT_NE(full.err.find("velmora-probe sign: cannot write the output"), std::string::npos)
      << full.err;

  // A pipe whose reader is already gone: the write fails with EPIPE (SIGPIPE is ignored).
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  const std::string err_path = (std::filesystem::temp_directory_path() /
                                ("velmora-probe-epipe-" + std::to_string(::getpid())))
                                   .string();
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(fds[1], 1);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
    ::execl(VELMORA_PROBE_PATH, VELMORA_PROBE_PATH, "sign", "--token", "Jefe",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  int raw = 0;
  ASSERT_EQ(::waitpid(child, &raw, 0), child);
  ASSERT_TRUE(WIFEXITED(raw)) << "ended by signal " << WTERMSIG(raw);
  EXPECT_EQ(WEXITSTATUS(raw), 3);
  std::ifstream err_file(err_path);
  const std::string err((std::istreambuf_iterator<char>(err_file)),
                        std::istreambuf_iterator<char>());
  std::filesystem::remove(err_path);
  EXPECT_EQ(err, "");
}

TEST(ProbeSend, DeliversTellsWhyPerServerAndNeverShowsTheToken) {
  TestServer service;
  serve_accepting_service(service);
  TestServer refusing;
  refusing.on("/api/", respond(401));
  const std::string closed = "http://127.0.0.1:" + std::to_string(closed_port()) + "/";
  const std::string token = "s3cret-token";

  const ProbeRun ok = probe({"send", "--sid", "S1", "--token", token, "--servers",
                             closed + "," + service.base() + "," + closed + "," + closed});
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(ok.out, "delivered\n");
  EXPECT_EQ(ok.err, "");
  const auto events = service.exchanges("/api/events/");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_NE(events[0].body.find(R"({"type":"HEARTBEAT","seq":1,"ts":)"), std::string::npos);

  // Entry 2 first, then the rest in list order, each attempt with why it failed.
  const ProbeRun refused =
      probe({"send", "--sid", "S1", "--token", token, "--servers", closed + "," + refusing.base()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "not delivered\n");
  EXPECT_EQ(refused.err, "velmora-probe send: signed event on " + refusing.base() +
                             ": challenge: refused (HTTP 401)\n"
                             "velmora-probe send: legacy event on " +
                             refusing.base() +
                             ": refused (HTTP 401)\n"
                             "velmora-probe send: signed event on " +
                             closed +
                             ": challenge: no connection\n"
                             "velmora-probe send: legacy event on " +
                             closed + ": no connection\n");

  // --base picks the server to start from, below an entry too.
  const ProbeRun based =
      probe({"send", "--sid", "S1", "--token", token, "--servers",
             service.base() + "," + refusing.base(), "--base", service.base() + "api/"});
  EXPECT_EQ(based.out, "delivered\n");
  EXPECT_EQ(based.err, "");
  // The token read from a file or from standard input, never from the command line.
  const std::filesystem::path token_file =
      std::filesystem::temp_directory_path() / ("velmora-token-" + std::to_string(::getpid()));
  std::ofstream(token_file) << " " << token << " \nsecond line\n";
  const ProbeRun from_file = probe(
      {"send", "--sid", "S1", "--token-file", token_file.string(), "--servers", service.base()});
  std::filesystem::remove(token_file);
  EXPECT_EQ(from_file.out, "delivered\n") << from_file.err;
  const ProbeRun from_stdin = probe(
      {"send", "--sid", "S1", "--token-file", "-", "--servers", service.base()}, token + "\n");
  EXPECT_EQ(from_stdin.out, "delivered\n") << from_stdin.err;
  for (const ProbeRun& r : {ok, refused, based, from_file, from_stdin}) {
    EXPECT_EQ(r.out.find(token), std::string::npos);
    EXPECT_EQ(r.err.find(token), std::string::npos);
  }
}

// --pin, repeatable, on every command that talks to a service: a key that is not the server's
// refuses it (and says so), the server's own key among the pins lets it through; a pin of another
// form is bad usage.
TEST(ProbePin, SendCheckAndReplayCheckThePins) {
  TestServer service(TestServer::Tls::on);
  serve_accepting_service(service);
  const auto& pki = testing::test_pki();
  const std::vector<std::string> common = {"--sid",     "S1",           "--token",  "tok",
                                           "--servers", service.base(), "--cacert", pki.ca_file};
  const auto with = [&common](std::vector<std::string> args, const std::vector<std::string>& pins) {
    args.insert(args.end(), common.begin(), common.end());
    for (const auto& pin : pins) args.insert(args.end(), {"--pin", pin});
    return args;
  };
  const std::string refused = "the server's key is not one of the pinned keys";

  const ProbeRun wrong = probe(with({"send"}, {pki.filter.pin}));
  EXPECT_EQ(wrong.status, 1);
  EXPECT_EQ(wrong.out, "not delivered\n");
  EXPECT_NE(wrong.err.find(refused), std::string::npos) << wrong.err;
  const ProbeRun right = probe(with({"send"}, {pki.filter.pin, pki.server.pin}));
  EXPECT_EQ(right.status, 0) << right.err;
  EXPECT_EQ(right.out, "delivered\n");

  const ProbeRun check = probe(with({"check", "--json"}, {pki.filter.pin}));
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find(refused), std::string::npos) << check.out;
  const ProbeRun replay = probe(
      with({"replay", "--recording", VELMORA_DEMO_RECORDING, "--seconds", "1"}, {pki.filter.pin}));
  EXPECT_EQ(replay.status, 1);
  EXPECT_NE(replay.err.find(refused), std::string::npos) << replay.err;
  const std::size_t events = service.exchanges("/api/events/").size();
  EXPECT_EQ(events, 1u);  // only the heartbeat of the right pin arrived

  const std::vector<std::string> bad_pins = {
      "sha256//tooshort=", std::string("md5//").append(pki.server.pin.substr(8)), ""};
  for (const std::string& bad : bad_pins) {
    const ProbeRun r = probe(with({"send"}, {bad}));
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_NE(r.err.find("--pin wants sha256//"), std::string::npos) << r.err;
  }
}

// The first line of a usage error; the second repeats the command's usage.
std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

TEST(ProbeUsage, NamesWhatWasWrongAndNeverTheToken) {
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"send", "--sid", "S1", "--tokne", "s3cret"}, "velmora-probe send: unknown option --tokne"},
      {{"send", "--sid", "S1", "--token=s3cret", "--token=s3cret"},
       "velmora-probe send: --token is given more than once"},
      {{"encode", "--spaced=yes"}, "velmora-probe encode: --spaced takes no value"},
      {{"send", "--sid", "S1", "--token", "s3cret", "--servers", " "},
       "velmora-probe send: --servers is empty: give http:// or https:// URLs separated by commas, "
       "or leave --servers out for the built-in list"},
      {{"check", "--sid", "S1", "--token", "s3cret", "--servers="},
       "velmora-probe check: --servers is empty: give http:// or https:// URLs separated by "
       "commas, or leave --servers out for the built-in list"},
      {{"record"},
       "velmora-probe record: the file to write is missing: it comes first, record OUT.json "
       "[options]"},
      {{"record", "--frames", "2"},
       "velmora-probe record: the file to write is missing: it comes first, record OUT.json "
       "[options]"},
      {{"windows", "--recording", "/nonexistent/rec.json"},
       "velmora-probe windows: cannot read the recording /nonexistent/rec.json: No such file or "
       "directory"},
      {{"send", "--sid", "S1", "--sid", "S2", "--token", "s3cret"},
       "velmora-probe send: --sid is given more than once"},
      {{"send", "--sid", "S1", "--token"}, "velmora-probe send: --token needs a value"},
      {{"send", "--token", "--sid", "S1"}, "velmora-probe send: --token needs a value"},
      {{"send", "--sid", "S1"}, "velmora-probe send: --token (or --token-file FILE) is required"},
      {{"send", "--sid", "S1", "--token", "s3cret", "--token-file", "-"},
       "velmora-probe send: give --token or --token-file, not both"},
      {{"replay", "--recording", "r.json", "--sid", "S1", "--token-file", "/nonexistent/tok"},
       "velmora-probe replay: cannot read --token-file /nonexistent/tok: No such file or "
       "directory"},
      {{"check", "--sid", "S1", "--token-file", "/"},
       "velmora-probe check: cannot read --token-file /: Is a directory"},
      {{"send", "--sid", "S1", "--token-file", "/dev/null"},
       "velmora-probe send: cannot read --token-file /dev/null: it is empty"},
      {{"send", "--sid", " ", "--token", "s3cret"}, "velmora-probe send: --sid is empty"},
      {{"sign", "--token", "s3cret", "extra"}, "velmora-probe sign: unexpected argument: extra"},
      {{"tools", "--json"}, "velmora-probe tools: unknown option --json"},
      {{"encode", "--sorted=yes"}, "velmora-probe encode: unknown option --sorted"},
      {{"send", "--sid", "S1", "--token", "s3cret", "--servers", "http://127.0.0.1:9/", "--base",
        "http://elsewhere.invalid/"},
       "velmora-probe send: --base http://elsewhere.invalid/ is not one of the servers (nor a URL "
       "below one); choose one of the --servers entries or the built-in list"},
  };
  for (const auto& c : cases) {
    const ProbeRun r = probe(c.args);
    EXPECT_EQ(r.status, 2) << c.error;
    EXPECT_EQ(first_line(r.err), c.error);
    EXPECT_NE(r.err.find("\nusage: velmora-probe "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("s3cret"), std::string::npos) << r.err;
  }
}

// `help`, `help COMMAND` and `COMMAND --help` show the command's usage line and what it does.
TEST(ProbeHelp, EveryFormShowsTheCommandsUsageAndText) {
  const std::string sign_help =
      "usage: velmora-probe sign --token TOKEN  < body\n\n"
      "Prints the X-Signature value the agent would send for the body on standard input: "
      "HMAC-SHA256\nkeyed by the token, as 64 lower-case hexadecimal digits.\n";
  for (const auto& args :
       {std::vector<std::string>{"help", "sign"}, std::vector<std::string>{"sign", "--help"},
        std::vector<std::string>{"sign", "-h"}}) {
    const ProbeRun r = probe(args);
    EXPECT_EQ(r.status, 0) << args[0];
    EXPECT_EQ(r.out, sign_help) << args[0];
  }
  const ProbeRun all = probe({"help"});
  EXPECT_EQ(all.status, 0);
  EXPECT_EQ(first_line(all.out), "usage: velmora-probe COMMAND [ARGS]");
  EXPECT_NE(all.out.find("\n  sign --token TOKEN  < body\nPrints the X-Signature value"),
            std::string::npos)
      << all.out;
  const ProbeRun unknown = probe({"help", "nope"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(first_line(unknown.err), "velmora-probe help: no such command 'nope'");
}

// send, check and replay read --servers with one rule: http:// or https:// URLs, separated by
// commas, blanks around them trimmed, the trailing '/' optional.
TEST(ProbeServers, OneRuleForEveryCommandThatTalksToAService) {
  const std::string bad_servers = ": --servers wants http:// or https:// URLs separated by commas";
  for (const std::string list : {"ftp://x/", "http://127.0.0.1:9/,,http://127.0.0.1:9/", "x"}) {
    for (const std::string command : {"send", "check", "replay"}) {
      std::vector<std::string> args = {command, "--sid", "S1", "--token", "t", "--servers", list};
      if (command == "replay") args.insert(args.end(), {"--recording", "/nonexistent.json"});
      EXPECT_EQ(first_line(probe(args).err), "velmora-probe " + command + bad_servers) << list;
    }
  }

  TestServer service;
  serve_accepting_service(service);
  const auto dir = std::filesystem::temp_directory_path() /
                   ("velmora-probe-replay-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string recording = (dir / "empty.json").string();
  std::ofstream(recording) << R"({"frames": [{"windows": []}]})";
  std::string base = service.base();
  base.pop_back();  // no trailing '/'
  const ProbeRun r = probe({"replay", "--recording", recording, "--sid", "S1", "--token", "t",
                            "--servers", " " + base + " ", "--seconds", "1"});
  std::filesystem::remove_all(dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("event HEARTBEAT seq=1 delivered\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("status success Live\n"), std::string::npos) << r.out;

  // --name=VALUE is --name VALUE, for every option that takes a value.
  const ProbeRun equals = probe({"send", "--sid=S1", "--token=t", "--servers=" + service.base()});
  EXPECT_EQ(equals.status, 0) << equals.err;
  EXPECT_EQ(equals.out, "delivered\n");
}

// The recording that scripts/run.sh plays, round after round, where no display shows the window:
// Notes shows its window, then hides it from capture (NEW, with Notes as owner), keeps it hidden
// while the demo's decoy tool comes and goes, then quits (GONE), and the round ends quiet.
TEST(ProbeReplay, BundledDemoRecordingTellsItsStory) {
  const ProbeRun r = probe({"windows", "--recording", VELMORA_DEMO_RECORDING});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string story;  // per frame: '.' nothing hidden, 'N' Notes' window hidden
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    const Json records = Json::parse(line);
    if (records.empty()) {
      story += '.';
      continue;
    }
    ASSERT_EQ(records.size(), 1u) << line;
    EXPECT_EQ(records[0].at("class"), "Notes");
    EXPECT_EQ(records[0].at("title"), "Answers");
    EXPECT_EQ(records[0].at("heuristic"), "NS_SHARING_NONE");
    story += 'N';
  }
  EXPECT_EQ(story, ".." + std::string(22, 'N') + std::string(6, '.'));
}

}  // namespace
}  // namespace velmora
