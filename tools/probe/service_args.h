#pragma once
// The options that the commands talking to a service share: credentials, --servers, --cacert.
#include <string>
#include <vector>

#include "reporting/delivery.h"

namespace velmora::probe {

class ArgReader;

// The value of a required option such as --sid or --token, trimmed; throws UsageError when it is
// missing or blank.
std::string required_trimmed(const ArgReader& reader, const std::string& name);

// The token of --token TOKEN, or of --token-file FILE: the file's first line, trimmed ("-" reads
// it from standard input), so that a script can keep the token off the command line, where `ps`
// shows it to every user of the machine. Throws UsageError when neither or both are given, the
// file cannot be read, or the token is blank.
std::string required_token(const ArgReader& reader);

// "URL,URL,...": http:// or https:// base URLs, surrounding blanks trimmed and otherwise kept as
// written (a trailing '/' is optional: delivery reduces trailing slashes to one). Throws
// UsageError.
std::vector<std::string> server_list(const std::string& csv);

// The built-in delivery settings with the command's --servers (left out: the built-in list; given
// but blank: refused), --cacert (left out: the system's trust store) and --pin, repeatable (left
// out: the built-in pins; given: these keys in their place). Throws UsageError.
DeliveryOptions delivery_options(const ArgReader& reader);

// "sha256//BASE64" pins joined by ';' as libcurl takes them; throws UsageError for a pin of
// another form.
std::string pin_list(const std::vector<std::string>& pins);

}  // namespace velmora::probe
