// velmora-probe: diagnostics and system check for support staff, and a black-box test driver.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <system_error>

#include "commands.h"

namespace velmora::probe {

std::string read_stdin() {
  std::ios::sync_with_stdio(false);
  return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
}

std::string ArgReader::value(const std::string& name, const std::string& fallback) {
  for (std::size_t i = 0; i < args_.size(); ++i) {
    if (args_[i] != name) continue;
    if (i + 1 >= args_.size()) throw UsageError{name + " needs a value"};
    used_[i] = used_[i + 1] = true;
    return args_[i + 1];
  }
  return fallback;
}

bool ArgReader::has(const std::string& name) {
  for (std::size_t i = 0; i < args_.size(); ++i) {
    if (args_[i] == name) {
      used_[i] = true;
      return true;
    }
  }
  return false;
}

std::string ArgReader::required(const std::string& name) {
  std::string v = value(name, "");
  if (v.empty()) throw UsageError{name + " is required"};
  return v;
}

void ArgReader::finish() const {
  for (std::size_t i = 0; i < args_.size(); ++i) {
    if (!used_[i]) throw UsageError{"unexpected argument: " + args_[i]};
  }
}

namespace {

void print_usage(std::FILE* to) {
  std::fprintf(to, "usage: velmora-probe COMMAND [ARGS]\n\ncommands:\n");
  for (const auto& c : commands()) std::fprintf(to, "  %s\n", c.usage);
}

// Output is buffered, so a write that failed (a full disk, a reader that went away) may show only
// when the buffer is flushed at the end; the command's answer then never arrived and must not
// be reported as a success.
int with_output_written(const char* command, int status) {
  errno = 0;
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return status;
  const int why = errno;
  const std::string reason =
      why != 0 ? std::error_code(why, std::generic_category()).message() : "write error";
  std::fprintf(stderr, "velmora-probe %s: cannot write the output: %s\n", command, reason.c_str());
  return kOutputFailed;
}

void print_help(const Command& c) { std::printf("usage: velmora-probe %s\n\n%s", c.usage, c.help); }

const Command* find_command(const std::string& name) {
  for (const auto& c : commands()) {
    if (name == c.name) return &c;
  }
  return nullptr;
}

// `help` alone: every command with what it does; `help COMMAND`: that command's help.
int run_help(const Args& args) {
  if (args.empty()) {
    std::printf(
        "usage: velmora-probe COMMAND [ARGS]\n       velmora-probe help [COMMAND]\n"
        "       velmora-probe COMMAND --help\n");
    for (const auto& c : commands()) std::printf("\n  %s\n%s", c.usage, c.help);
    return 0;
  }
  const Command* c = args.size() == 1 ? find_command(args[0]) : nullptr;
  if (c == nullptr) {
    std::fprintf(stderr, "velmora-probe help: no such command '%s'\n", args[0].c_str());
    print_usage(stderr);
    return 2;
  }
  print_help(*c);
  return 0;
}

bool asks_for_help(const Args& args) {
  return args.size() == 1 && (args[0] == "--help" || args[0] == "-h");
}

}  // namespace
}  // namespace velmora::probe

int main(int argc, char** argv) {
  using namespace velmora::probe;
  // A reader that went away must not end the process in silence: the write fails with EPIPE
  // instead and becomes an error with a message.
  std::signal(SIGPIPE, SIG_IGN);
  if (argc < 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h") {
    print_usage(argc < 2 ? stderr : stdout);
    return with_output_written("--help", argc < 2 ? 2 : 0);
  }
  const std::string name = argv[1];
  Args args(argv + 2, argv + argc);
  if (name == "help") return with_output_written("help", run_help(args));
  const Command* c = find_command(name);
  if (c == nullptr) {
    std::fprintf(stderr, "velmora-probe: unknown command '%s'\n", name.c_str());
    print_usage(stderr);
    return 2;
  }
  if (asks_for_help(args)) {
    print_help(*c);
    return with_output_written(c->name, 0);
  }
  try {
    return with_output_written(c->name, c->run(args));
  } catch (const UsageError& e) {
    std::fprintf(stderr, "velmora-probe %s: %s\nusage: velmora-probe %s\n", c->name,
                 e.message.c_str(), c->usage);
    return 2;
  }
}
