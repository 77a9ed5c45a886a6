// Request deadlines in simulated time: which connections the watch names, and when.
#include "request_watch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::devserver {
namespace {

class Watch : public ::testing::Test {
 protected:
  std::vector<std::string> late(const std::vector<OpenConnection>& open) {
    std::vector<std::string> out;
    for (const auto& o : watch.overdue(open)) {
      out.push_back(std::to_string(o.connection.peer_port) + " " + o.what);
    }
    return out;
  }

  double now = 100.0;
  RequestWatch watch{{5.0, 3.0}, [this] { return now; }};
  const OpenConnection a{7, "127.0.0.1", 40001};
  const OpenConnection b{8, "127.0.0.1", 40002};
  using Names = std::vector<std::string>;
};

TEST_F(Watch, HeadersMustBeCompleteWithinTheirDeadlineOfArrival) {
  EXPECT_EQ(late({a}), Names{});
  now = 103.0;
  EXPECT_EQ(late({a, b}), Names{});  // b arrives now
  now = 105.0;
  EXPECT_EQ(late({a, b}), Names{});  // a: exactly 5 s is still in time
  now = 105.5;
  EXPECT_EQ(late({a, b}), Names{"40001 headers"});
  now = 106.0;
  EXPECT_EQ(late({a, b}), Names{});  // named once
  watch.headers_read("127.0.0.1", 40002, false);
  now = 200.0;
  EXPECT_EQ(late({a, b}), Names{});  // b's request is read: no deadline holds a slow answer
}

TEST_F(Watch, BodyDeadlineRunsFromTheEndOfTheHeaders) {
  EXPECT_EQ(late({a, b}), Names{});
  now = 104.0;
  watch.headers_read("127.0.0.1", 40001, true);
  watch.headers_read("127.0.0.1", 40002, true);
  now = 106.0;
  watch.body_read("127.0.0.1", 40002);
  now = 107.5;
  EXPECT_EQ(late({a, b}), Names{"40001 body"});
  now = 150.0;
  EXPECT_EQ(late({a, b}), Names{});
}

// A descriptor that closed and now carries a new connection is a new arrival, and progress that
// a request recorded before its connection was first listed is not lost.
TEST_F(Watch, ReusedDescriptorsAndEarlyProgress) {
  EXPECT_EQ(late({a}), Names{});
  const OpenConnection again{7, "127.0.0.1", 40009};
  now = 104.0;
  EXPECT_EQ(late({again}), Names{});
  now = 108.0;
  EXPECT_EQ(late({again}), Names{});  // 4 s since it arrived, though fd 7 was seen at 100
  watch.headers_read("127.0.0.1", 40010, false);
  now = 109.0;
  EXPECT_EQ(late({OpenConnection{9, "127.0.0.1", 40010}}), Names{});
  now = 130.0;
  EXPECT_EQ(late({OpenConnection{9, "127.0.0.1", 40010}}), Names{});
}

}  // namespace
}  // namespace velmora::devserver
