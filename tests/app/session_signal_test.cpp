// A real agent process, with the agent's own main, ended by a real signal or by its Quit: the
// session is ended at the service as Disconnect ends it, and the process exits. The same run
// shows that the agent's TLS library was never told where to write its session keys.
#include <signal.h>

#include <filesystem>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include "fakes/caller_environment.h"
#include "fakes/test_server.h"

namespace velmora {
namespace {

using testing::serve_accepting_service;
using testing::TempFolder;
using testing::TestServer;

TEST(AgentEnd, SigtermSighupAndQuitEndTheSessionThenTheProcess) {
  const struct {
    const char* how;
    int signal;  // 0: the app's Quit
  } cases[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"Quit", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    TestServer service;
    serve_accepting_service(service);
    TempFolder folder;
    const std::string keylog = folder.path() + "/keys";

    QProcess agent;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("SSLKEYLOGFILE"), QString::fromStdString(keylog));
    agent.setProcessEnvironment(env);
    agent.setProgram(QStringLiteral(VELMORA_SESSION_PROBE));
    QStringList args{QString::fromStdString(service.base())};
    if (c.signal == 0) args << QStringLiteral("quit");
    agent.setArguments(args);
    agent.start();
    ASSERT_TRUE(agent.waitForStarted(5000));
    while (!agent.canReadLine() && agent.waitForReadyRead(20000)) {
    }
    ASSERT_EQ(agent.readLine().trimmed().toStdString(), "live")
        << agent.readAllStandardError().toStdString();
    // The Quit case quits by itself right after "live", so only a signal's case can see the
    // session still open here.
    if (c.signal != 0) {
      EXPECT_TRUE(service.exchanges("/api/end/").empty());
    }

    QElapsedTimer clock;
    clock.start();
    if (c.signal != 0) {
      ASSERT_EQ(::kill(static_cast<pid_t>(agent.processId()), c.signal), 0);
    }
    ASSERT_TRUE(agent.waitForFinished(10000)) << "still running";
    EXPECT_EQ(agent.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(agent.exitCode(), 0) << agent.readAllStandardError().toStdString();
    // The window's grace period for a live monitor, then the end of the main loop.
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(service.exchanges("/api/end/").size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(keylog));
  }
}

}  // namespace
}  // namespace velmora
