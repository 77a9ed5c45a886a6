// The challenge reply as the service may send it: parse_challenge_reply never throws, and an id
// it hands out can always travel as a header value, unchanged, to the server that issued it.
#include "fuzz_support.h"
#include "reporting/delivery.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using velmora::fuzz::check;
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  std::optional<velmora::ChallengeId> id;
  try {
    id = velmora::parse_challenge_reply(body);
  } catch (const std::exception& e) {
    velmora::fuzz::fail("parse_challenge_reply threw", e.what());
  }
  if (!id) return 0;

  // Only an object with an "id" that is text or null gives an id.
  const auto doc = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  check(doc.is_object() && doc.contains("id"), "an id from a reply that is no object with id");
  const auto& member = doc.at("id");
  if (!id->id) {
    check(member.is_null(), "a null id from a non-null member");
    return 0;
  }
  check(member.is_string() && member.get_ref<const std::string&>() == *id->id,
        "the id differs from the reply's", *id->id);
  const std::string& text = *id->id;
  check(text.empty() || (text.front() != ' ' && text.front() != '\t'),
        "an id that begins with white space", text);
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    check((b >= 0x20 && b != 0x7F) || c == '\t', "an id with a control character", text);
  }
  return 0;
}
