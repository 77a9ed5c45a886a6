#pragma once
// The event types beyond the seven of the service API, as rows: each type with its members in
// wire order and the JSON kind of each. An extension event is accepted only when it is exactly
// "type", "ts" (a floating-point number), then its listed members in order, none missing, none
// extra, no "seq" and no null; anything else is refused like a malformed specified event.
// A new type is a new row here (and one in the dashboard's rendering table).
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velmora::devserver {

enum class Kind {
  text,
  integer,
  number,  // written in floating-point form
  boolean,
  objects,  // an array of objects, each checked against `items`
  texts,    // an array of texts
};

struct MemberRule {
  std::string_view name;
  Kind kind;
  std::span<const std::string_view> one_of = {};  // text: allowed values; empty: any text
  // objects: each element's members, in order. A pointer and a count, not a span of the type
  // being defined: libc++ 16 (the macOS-target check) cannot declare the copy of such a struct.
  const MemberRule* items = nullptr;
  std::size_t item_count = 0;
};

struct ExtensionType {
  std::string_view type;
  std::span<const MemberRule> members;
  // How many of the last members may be left out: they came after the type's first form, which
  // older agents still send.
  std::size_t newer_members = 0;
};

std::span<const ExtensionType> extension_types();
const ExtensionType* find_extension_type(std::string_view type);

// Why `event` does not follow `rule`; nullopt when it does.
std::optional<std::string> check_extension_event(const nlohmann::ordered_json& event,
                                                 const ExtensionType& rule);

}  // namespace velmora::devserver
