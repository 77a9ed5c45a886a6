// velmora-probe commands that look at this machine only: what they say when there is nothing to
// find or nothing to do.
#include <gtest/gtest.h>

#include <string>

#include "probe_run.h"

namespace velmora {
namespace {

TEST(ProbeTools, SaysSoWhenNoToolIsRunning) {
  const ProbeRun r = probe({"tools"});
  EXPECT_EQ(r.status, 0);
  // The build machine may run one of the tools; then there is nothing to say.
  EXPECT_EQ(r.err, r.out.empty() ? "no virtualisation or remote-access tool is running\n" : "");
}

}  // namespace
}  // namespace velmora
