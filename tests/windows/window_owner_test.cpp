// The facts of an owner event that come from the window list and the signature.
#include "windows/window_owner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

Json win(std::int64_t pid, const Json& sharing, const Json& layer, const Json& alpha,
         const Json& on_screen, const std::string& owner = "Glass") {
  Json w = {{"kCGWindowOwnerPID", pid},
            {"kCGWindowOwnerName", owner},
            {"kCGWindowSharingState", sharing},
            {"kCGWindowLayer", layer},
            {"kCGWindowAlpha", alpha}};
  if (!on_screen.is_null()) w["kCGWindowIsOnscreen"] = on_screen;
  return w;
}

TEST(WindowOwner, FactsComeFromTheProcessesOwnHiddenWindowsOnly) {
  struct Case {
    const char* name;
    std::vector<Json> windows;
    ExcludedWindowFacts facts;
  };
  const std::vector<Case> cases = {
      {"none", {}, {}},
      {"plain hidden window", {win(7, 0, 0, 1.0, false)}, {}},
      {"each fact from another window",
       {win(7, 0, 0, 1.0, true), win(7, 0, 25, 1.0, false), win(7, 0.0, 0, 0.5, nullptr)},
       {true, true, true}},
      {"below the normal level is not above it", {win(7, 0, -1, 1.0, true)}, {true, false, false}},
      {"a window that is not hidden says nothing", {win(7, 1, 25, 0.5, true)}, {}},
      {"another process's window says nothing", {win(8, 0, 25, 0.5, true)}, {}},
      {"a system owner's window says nothing", {win(7, 0, 25, 0.5, true, "Dock")}, {}},
      {"an odd value skips its window only",
       {win(7, "zero", 25, 0.5, true), win(7, 0, 3, 1.0, 1)},
       {true, true, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(excluded_window_facts(c.windows, 7), c.facts);
  }
}

// One pass over a list gives every owner its own facts, as the list read for each owner would.
TEST(WindowOwner, FactsOfEveryOwnerFromOnePass) {
  const std::vector<Json> windows = {win(7, 0, 25, 1.0, false), win(8, 0, 0, 0.5, true),
                                     win(9, 1, 25, 0.5, true), win(7, 0, 0, 1.0, true),
                                     win(10, 0, 25, 0.5, true, "Dock")};
  const ExcludedFactsByOwner by_owner = excluded_window_facts_by_owner(windows);
  EXPECT_EQ(by_owner, (ExcludedFactsByOwner{{7, {true, true, false}}, {8, {true, false, true}}}));
  for (std::int64_t pid : {7, 8, 9, 10}) {
    const auto it = by_owner.find(pid);
    EXPECT_EQ(excluded_window_facts(windows, pid),
              it == by_owner.end() ? ExcludedWindowFacts{} : it->second);
  }
}

TEST(WindowOwner, SignatureKinds) {
  struct Case {
    std::optional<CodeSignature> sig;
    std::string_view kind;
  };
  const std::vector<Case> cases = {
      {std::nullopt, "unknown"},
      {CodeSignature{}, "unsigned"},
      {CodeSignature{"", "glass-1", true}, "adhoc"},
      {CodeSignature{"ABCDE12345", "glass-1", true}, "adhoc"},  // a Team ID without a chain
      {CodeSignature{"", "com.apple.Terminal", false}, "signed"},
      {CodeSignature{"ABCDE12345", "com.example.paste", false}, "team"},
  };
  for (const auto& c : cases) EXPECT_EQ(signature_kind(c.sig), c.kind);
}

}  // namespace
}  // namespace velmora
