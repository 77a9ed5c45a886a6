// velmora-probe: diagnostics and system check for support staff, and a black-box test driver.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <system_error>

#include "commands.h"
#include "platform/standard_streams.h"

namespace velmora::probe {

std::string read_stdin() {
  std::ios::sync_with_stdio(false);
  return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
}

namespace {

bool listed(const std::vector<std::string>& names, const std::string& name) {
  return std::ranges::find(names, name) != names.end();
}

}  // namespace

ArgReader::ArgReader(const Args& args, const OptionSpec& options,
                     const std::vector<std::string>& repeatable) {
  const auto known = [&](const std::string& name) {
    return listed(options.values, name) || listed(options.switches, name) ||
           listed(repeatable, name);
  };
  const auto keep = [&](const std::string& name, std::string value) {
    if (listed(repeatable, name)) repeated_[name].push_back(value);
    values_[name] = std::move(value);
  };
  std::set<std::string> seen;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!a.starts_with("-")) throw UsageError{"unexpected argument: " + a};
    // --name=VALUE is the same as --name VALUE (velmora-devserver reads it alike). Only the part
    // before '=' is ever shown: what follows may be a token.
    const std::size_t eq = a.find('=');
    const std::string name = a.substr(0, eq);
    if (!known(name)) throw UsageError{"unknown option " + name};
    if (!seen.insert(name).second && !listed(repeatable, name)) {
      throw UsageError{name + " is given more than once"};
    }
    if (eq != std::string::npos) {
      if (listed(options.switches, name)) throw UsageError{name + " takes no value"};
      keep(name, a.substr(eq + 1));
      continue;
    }
    if (listed(options.switches, a)) {
      switches_.insert(a);
      continue;
    }
    if (i + 1 >= args.size() || known(args[i + 1])) throw UsageError{a + " needs a value"};
    keep(a, args[++i]);
  }
}

std::vector<std::string> ArgReader::all(const std::string& name) const {
  const auto it = repeated_.find(name);
  return it == repeated_.end() ? std::vector<std::string>{} : it->second;
}

std::string ArgReader::value(const std::string& name, const std::string& fallback) const {
  const auto it = values_.find(name);
  return it == values_.end() ? fallback : it->second;
}

bool ArgReader::has(const std::string& name) const { return switches_.contains(name); }

std::string ArgReader::required(const std::string& name) const {
  std::string v = value(name);
  if (v.empty()) throw UsageError{name + " is required"};
  return v;
}

namespace {

void print_usage(std::FILE* to) {
  std::fprintf(to, "usage: velmora-probe COMMAND [ARGS]\n\ncommands:\n");
  for (const auto& c : commands()) std::fprintf(to, "  %s\n", c.usage);
}

// Output is buffered, so a write that failed (a full disk, a reader that went away) may show only
// when the buffer is flushed at the end; the command's answer then never arrived and must not
// be reported as a success.
// A reader that went away on purpose (`velmora-probe processes | head -3`) needs no message:
// the end is quiet, with the same exit status.
int with_output_written(const char* command, int status) {
  errno = 0;
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return status;
  const int why = errno;
  if (why == EPIPE || velmora::standard_output_reader_gone()) return kOutputFailed;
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
  // A reader that went away must not end the process by a signal: the write fails with EPIPE
  // instead, and the run ends with the exit status of unwritten output (quietly, see above).
  // Output is written byte for byte as the commands give it.
  velmora::prepare_standard_streams();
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
