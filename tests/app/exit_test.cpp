// The agent ends promptly once its window is gone, even while workers are stuck.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>

namespace {

TEST(AgentExit, EndsPromptlyWhileWorkersAreStillBusy) {
  QProcess probe;
  probe.setProgram(QStringLiteral(VELMORA_EXIT_PROBE));
  QElapsedTimer clock;
  clock.start();
  probe.start();
  ASSERT_TRUE(probe.waitForStarted(5000));
  ASSERT_TRUE(probe.waitForFinished(10000)) << "still running after the window closed";
  EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
  // 100 ms before the close, then the 900 ms grace period for the live monitor.
  EXPECT_GE(clock.elapsed(), 1000);
}

}  // namespace
