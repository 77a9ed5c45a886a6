#include <gtest/gtest.h>

#include "environment/processes.h"

namespace velmora {
namespace {

TEST(SafeRun, GivesOutputOnlyForSuccess) {
  EXPECT_EQ(safe_run(std::vector<std::string>{"printf", "a\\nb\\n"}), "a\nb\n");
  EXPECT_EQ(safe_run(kViaShell, "echo one; echo two"), "one\ntwo\n");
  EXPECT_EQ(safe_run(kViaShell, "echo some output; exit 1"), "");
  EXPECT_EQ(safe_run(kViaShell, "echo only on stderr >&2"), "");
}

TEST(SafeRun, DropsAnInvalidByteBetweenWords) {
  EXPECT_EQ(safe_run(std::vector<std::string>{"printf", "hello\\377world"}), "helloworld");
  EXPECT_EQ(safe_run(kViaShell, "printf 'caf\\303\\251 \\377ok'"), "caf\xC3\xA9 ok");
}

TEST(SafeRun, MissingProgramGivesEmptyInBothForms) {
  EXPECT_EQ(safe_run(std::vector<std::string>{"velmora-no-such-program", "x"}), "");
  EXPECT_EQ(safe_run(kViaShell, "velmora-no-such-program x"), "");
  EXPECT_EQ(safe_run(std::vector<std::string>{}), "");
}

TEST(SafeRun, ListFormPassesArgumentsWithoutAShell) {
  EXPECT_EQ(safe_run(std::vector<std::string>{"echo", "$(id)", ";", "*"}), "$(id) ; *\n");
}

}  // namespace
}  // namespace velmora
