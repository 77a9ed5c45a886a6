#include "cli.h"

#include <charconv>

namespace velmora::devserver {

// The command's form, the first lines of the help and of every usage error.
#define VELMORA_DEVSERVER_SYNOPSIS                                               \
  "usage: velmora-devserver [--listen HOST:PORT] [--tls CERT KEY] [--db FILE]\n" \
  "                         [--session SID --token TOKEN]... [--demo NAME]...\n" \
  "                         [--extension-events on|off]\n"

const char* const kUsage = VELMORA_DEVSERVER_SYNOPSIS
    "\n"
    "  --listen HOST:PORT   address to serve on (default 127.0.0.1:5000; port 0: any free port)\n"
    "  --tls CERT KEY       serve HTTPS with this PEM certificate and key\n"
    "  --db FILE            SQLite database of accepted events (default: a new temporary folder)\n"
    "  --session SID        a session the server accepts; each needs a --token after it\n"
    "  --token TOKEN        the token of the session before it\n"
    "  --demo NAME          a made-up session NAME-xxxxxxxx with a made-up token, both shown at\n"
    "                       start (repeatable)\n"
    "  --extension-events on|off\n"
    "                       accept the event types beyond the seven (default: as the build's\n"
    "                       VELMORA_EXTENSION_EVENTS)\n"
    "Without --session or --demo a demo session is made up and its Session ID and Token are\n"
    "shown. --name=VALUE is the same as --name VALUE.\n";

const char* const kUsageHint =
    VELMORA_DEVSERVER_SYNOPSIS "velmora-devserver --help says what each option does.\n";

void parse_listen(const std::string& text, std::string& host, int& port) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) throw CliError("--listen needs HOST:PORT");
  host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  const std::string p = text.substr(colon + 1);
  const auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), port);
  if (host.empty() || p.empty() || ec != std::errc() || end != p.data() + p.size() || port < 0 ||
      port > 65535) {
    throw CliError("--listen needs HOST:PORT with a port from 0 to 65535: " + text);
  }
}

namespace {

bool on_off(const std::string& flag, const std::string& v) {
  if (v != "on" && v != "off") throw CliError(flag + " needs on or off: " + v);
  return v == "on";
}

void add_session(DevServerOptions& server, const std::string& sid, bool& token_due) {
  if (token_due) throw CliError("--session " + server.sessions.back().sid + " has no --token");
  server.sessions.push_back({sid, ""});
  token_due = true;
}

void add_token(DevServerOptions& server, const std::string& token, bool& token_due) {
  if (!token_due) throw CliError("--token must follow a --session");
  server.sessions.back().token = token;
  token_due = false;
}

// "--name=VALUE" becomes "--name" "VALUE", the same rule as velmora-probe's. Only --tls, which
// takes two values, and --help, which takes none, cannot be written that way.
std::vector<std::string> split_equals_forms(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  for (const auto& a : args) {
    const std::size_t eq = a.find('=');
    if (!a.starts_with("--") || eq == std::string::npos) {
      out.push_back(a);
      continue;
    }
    const std::string name = a.substr(0, eq);
    if (name == "--tls") throw CliError("--tls takes two values: --tls CERT KEY");
    if (name == "--help") throw CliError("--help takes no value");
    out.push_back(name);
    out.push_back(a.substr(eq + 1));
  }
  return out;
}

void read_tls(const std::vector<std::string>& args, std::size_t& i, DevServerOptions& server) {
  if (i + 2 >= args.size() || args[i + 1].starts_with("--") || args[i + 2].starts_with("--")) {
    throw CliError("--tls needs two files: --tls CERT KEY (PEM certificate, then its key)");
  }
  server.tls_cert = args[++i];
  server.tls_key = args[++i];
}

std::string demo_name(const std::string& name) {
  if (name.empty() ||
      name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") != std::string::npos) {
    throw CliError("--demo needs a name of lower-case letters, digits and '-'");
  }
  return name;
}

}  // namespace

CliOptions parse_cli(const std::vector<std::string>& given) {
  CliOptions cli;
  const std::vector<std::string> args = split_equals_forms(given);
  const auto value = [&](std::size_t& i, const std::string& flag) -> const std::string& {
    if (i + 1 >= args.size()) throw CliError(flag + " needs a value");
    return args[++i];
  };
  bool token_due = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      cli.show_help = true;
    } else if (a == "--listen") {
      parse_listen(value(i, a), cli.server.host, cli.server.port);
    } else if (a == "--tls") {
      read_tls(args, i, cli.server);
    } else if (a == "--demo") {
      cli.demo_names.push_back(demo_name(value(i, a)));
    } else if (a == "--db") {
      cli.server.db_path = value(i, a);
    } else if (a == "--session") {
      add_session(cli.server, value(i, a), token_due);
    } else if (a == "--token") {
      add_token(cli.server, value(i, a), token_due);
    } else if (a == "--extension-events") {
      cli.server.extension_events = on_off(a, value(i, a));
    } else {
      throw CliError("unknown argument: " + a);
    }
  }
  if (token_due) throw CliError("--session " + cli.server.sessions.back().sid + " has no --token");
  for (const auto& s : cli.server.sessions) {
    if (s.sid.empty() || s.token.empty())
      throw CliError("session ids and tokens must not be empty");
  }
  if (cli.server.sessions.empty() && cli.demo_names.empty()) cli.demo_names.emplace_back("demo");
  cli.demo_session = !cli.demo_names.empty();
  return cli;
}

}  // namespace velmora::devserver
