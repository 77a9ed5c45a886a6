#include "service_args.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <iostream>
#include <string_view>
#include <system_error>

#include "base/text.h"
#include "commands.h"

namespace velmora::probe {
namespace {

std::string trimmed(const std::string& s) { return std::string(trim_ascii_ws(s)); }

// "sha256//" and 44 base64 characters: 43 digits and one '=' (32 bytes).
bool is_pin(std::string_view pin) {
  constexpr std::string_view kPrefix = "sha256//";
  if (!pin.starts_with(kPrefix)) return false;
  const std::string_view digest = pin.substr(kPrefix.size());
  if (digest.size() != 44 || digest.back() != '=') return false;
  return std::ranges::all_of(digest.substr(0, 43), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '/';
  });
}

}  // namespace

std::string required_trimmed(const ArgReader& reader, const std::string& name) {
  std::string value = trimmed(reader.required(name));
  if (value.empty()) throw UsageError{name + " is empty"};
  return value;
}

std::string required_token(const ArgReader& reader) {
  if (!reader.given("--token-file")) {
    if (!reader.given("--token")) throw UsageError{"--token (or --token-file FILE) is required"};
    return required_trimmed(reader, "--token");
  }
  if (reader.given("--token")) throw UsageError{"give --token or --token-file, not both"};
  const std::string path = reader.value("--token-file");
  std::string line;
  if (path == "-") {
    std::getline(std::cin, line);
  } else {
    errno = 0;
    std::ifstream in(path);
    if (!in || !std::getline(in, line)) {
      const int why = errno;
      throw UsageError{"cannot read --token-file " + path + ": " +
                       (why != 0 ? std::error_code(why, std::generic_category()).message()
                                 : std::string("it is empty"))};
    }
  }
  line = trimmed(line);
  if (line.empty()) throw UsageError{"--token-file " + path + " holds no token"};
  return line;
}

std::vector<std::string> server_list(const std::string& csv) {
  std::vector<std::string> servers;
  std::size_t start = 0;
  for (;;) {
    const auto comma = csv.find(',', start);
    const std::string url = trimmed(csv.substr(start, comma - start));
    if (!url.starts_with("http://") && !url.starts_with("https://")) {
      throw UsageError{"--servers wants http:// or https:// URLs separated by commas"};
    }
    servers.push_back(url);
    if (comma == std::string::npos) return servers;
    start = comma + 1;
  }
}

DeliveryOptions delivery_options(const ArgReader& reader) {
  DeliveryOptions opt;
  if (reader.given("--servers")) {
    const std::string servers = reader.value("--servers");
    if (trimmed(servers).empty()) {
      throw UsageError{
          "--servers is empty: give http:// or https:// URLs separated by commas, or leave "
          "--servers out for the built-in list"};
    }
    opt.servers = server_list(servers);
  }
  const std::string cacert = reader.value("--cacert");
  if (!cacert.empty()) {
    if (!std::ifstream(cacert)) throw UsageError{"cannot read --cacert " + cacert};
    opt.http.ca_file = cacert;
  }
  if (reader.given("--pin")) opt.http.pinned_keys = pin_list(reader.all("--pin"));
  return opt;
}

std::string pin_list(const std::vector<std::string>& pins) {
  std::string joined;
  for (const auto& given : pins) {
    const std::string pin = trimmed(given);
    if (!is_pin(pin)) {
      throw UsageError{
          "--pin wants sha256// and the base64 SHA-256 of the server key's SubjectPublicKeyInfo "
          "(44 characters), one key per --pin"};
    }
    if (!joined.empty()) joined += ';';
    joined += pin;
  }
  return joined;
}

}  // namespace velmora::probe
