#include <unistd.h>

#include <stdexcept>

#include <gtest/gtest.h>

#include "environment/processes.h"

namespace velmora {
namespace {

// Hands out the given processes, then ends or fails as told. Counts how far it was read.
class ScriptedEnumeration : public ProcessEnumeration {
 public:
  ScriptedEnumeration(std::vector<RawProcess> procs, bool fail_at_end, int* reads)
      : procs_(std::move(procs)), fail_at_end_(fail_at_end), reads_(reads) {}
  std::optional<RawProcess> next() override {
    ++*reads_;
    if (pos_ < procs_.size()) return procs_[pos_++];
    if (fail_at_end_) throw std::runtime_error("enumeration broke");
    return std::nullopt;
  }

 private:
  std::vector<RawProcess> procs_;
  std::size_t pos_ = 0;
  bool fail_at_end_;
  int* reads_;
};

const char* const kPsOutput =
    "    1 /sbin/launchd\n"
    "  812 /usr/sbin/cupsd\r\n"
    "\n"
    "  900 /Applications/Parallels Desktop.app/Contents/MacOS/prl_client_app\n";

const std::vector<ProcessEntry> kPsEntries = {
    {1, "launchd", "/sbin/launchd"},
    {812, "cupsd", "/usr/sbin/cupsd"},
    {900, "prl_client_app", "/Applications/Parallels Desktop.app/Contents/MacOS/prl_client_app"},
};

struct Fixture : ::testing::Test {
  // An enumeration of `procs` that ends normally, fails after them, or (`open_fails`) never opens.
  ProcessSources sources(std::vector<RawProcess> procs, bool fail_at_end, bool open_fails = false) {
    ProcessSources s;
    s.open_enumeration = [=, this]() -> std::unique_ptr<ProcessEnumeration> {
      if (open_fails) throw std::runtime_error("cannot open");
      return std::make_unique<ScriptedEnumeration>(procs, fail_at_end, &reads);
    };
    s.run = [this](const std::vector<std::string>& argv) {
      ps_calls.push_back(argv);
      return ps_output;
    };
    return s;
  }
  static std::vector<ProcessEntry> all(ProcessSequence seq) {
    std::vector<ProcessEntry> out;
    for (const ProcessEntry& e : seq) out.push_back(e);
    return out;
  }

  std::string ps_output = kPsOutput;
  std::vector<std::vector<std::string>> ps_calls;
  int reads = 0;
};

const std::vector<RawProcess> kThree = {
    {7, " Finder ", "/System/Library/CoreServices/Finder.app/Contents/MacOS/Finder"},
    {8, std::nullopt, " /usr/libexec/somed "},
    {std::nullopt, std::nullopt, std::nullopt},
};
const std::vector<ProcessEntry> kThreeEntries = {
    {7, "Finder", "/System/Library/CoreServices/Finder.app/Contents/MacOS/Finder"},
    {8, "somed", "/usr/libexec/somed"},
    {0, "", ""},
};

TEST_F(Fixture, PrimaryEnumerationConvertsValuesAndDoesNotRunPs) {
  EXPECT_EQ(all(_iter_processes(sources(kThree, false))), kThreeEntries);
  EXPECT_TRUE(ps_calls.empty());
}

TEST_F(Fixture, FailureAtOnceGivesOnlyPsEntries) {
  EXPECT_EQ(all(_iter_processes(sources({}, false, /*open_fails=*/true))), kPsEntries);
  EXPECT_EQ(all(_iter_processes(sources({}, /*fail_at_end=*/true))), kPsEntries);
  ASSERT_EQ(ps_calls.size(), 2u);
  EXPECT_EQ(ps_calls[0], (std::vector<std::string>{"ps", "-axo", "pid=,comm="}));
}

TEST_F(Fixture, FailurePartWayKeepsEarlierEntriesAndAppendsPs) {
  std::vector<ProcessEntry> want = kThreeEntries;
  want.insert(want.end(), kPsEntries.begin(), kPsEntries.end());
  EXPECT_EQ(all(_iter_processes(sources(kThree, /*fail_at_end=*/true))), want);
}

TEST_F(Fixture, BothSourcesFailingGivesNothing) {
  ps_output = "";
  EXPECT_TRUE(all(_iter_processes(sources({}, false, true))).empty());
}

TEST_F(Fixture, ProducesEntriesOnlyAsTheConsumerAsks) {
  ProcessSequence seq = _iter_processes(sources(kThree, false));
  EXPECT_EQ(reads, 0);
  ASSERT_TRUE(seq.next().has_value());
  EXPECT_EQ(reads, 1);
}

TEST(ParsePsLine, Cases) {
  const struct {
    std::string line;
    std::optional<ProcessEntry> want;
  } cases[] = {
      {"  812 /usr/sbin/cupsd", ProcessEntry{812, "cupsd", "/usr/sbin/cupsd"}},
      {"3\t\tkernel_task", ProcessEntry{3, "kernel_task", "kernel_task"}},
      {" 5 /A B/c d ", ProcessEntry{5, "c d", "/A B/c d"}},
      {"   812", std::nullopt},
      {"abc /usr/sbin/cupsd", std::nullopt},
      {"12x /bin/x", std::nullopt},
      {"", std::nullopt},
      {"   \t ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_ps_line(c.line), c.want) << "'" << c.line << "'";
}

TEST(ListProcesses, LiveListHoldsThisProcess) {
  bool found = false;
  for (const ProcessEntry& e : _list_processes()) found |= e.pid == ::getpid();
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace velmora
