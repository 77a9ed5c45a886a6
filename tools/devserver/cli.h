#pragma once
// The command line of velmora-devserver.
#include <string>
#include <vector>

#include "server.h"

namespace velmora::devserver {

struct CliOptions {
  DevServerOptions server;
  bool demo_session = false;  // some session is made up and shown at start
  // Made-up sessions, NAME-xxxxxxxx with a random token; "demo" when no session is given at all.
  std::vector<std::string> demo_names;
  bool show_help = false;
};

struct CliError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Throws CliError with a message for the user on bad usage.
CliOptions parse_cli(const std::vector<std::string>& given);

// "HOST:PORT" or "[V6HOST]:PORT"; throws CliError.
void parse_listen(const std::string& text, std::string& host, int& port);

extern const char* const kUsage;  // the full help, for --help
// After a usage error: the command's form and where the full help is.
extern const char* const kUsageHint;

}  // namespace velmora::devserver
