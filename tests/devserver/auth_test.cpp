#include "auth.h"

#include <gtest/gtest.h>

#include <set>

namespace velmora::devserver {
namespace {

TEST(Secrets, HmacMatchesRfc4231AndComparisonIsExact) {
  // RFC 4231, test case 2.
  EXPECT_EQ(hmac_sha256_hex("Jefe", "what do ya want for nothing?"),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  EXPECT_TRUE(equal_secret("tok-1", "tok-1"));
  EXPECT_FALSE(equal_secret("tok-1", "tok-2"));
  EXPECT_FALSE(equal_secret("tok-1", "tok-1 "));
  EXPECT_FALSE(equal_secret("tok-1", ""));
  EXPECT_EQ(random_hex(16).size(), 32u);
  EXPECT_NE(random_hex(16), random_hex(16));
}

TEST(Sessions, TokensAndSignaturesAreCheckedPerSession) {
  SessionTable t;
  t.add("s1", "tok-1");
  t.add("s2", "tok-2");
  EXPECT_THROW(t.add("s1", "other"), std::invalid_argument);
  EXPECT_THROW(t.add("", "x"), std::invalid_argument);
  EXPECT_TRUE(t.token_ok("s1", "tok-1"));
  EXPECT_FALSE(t.token_ok("s1", "tok-2"));
  EXPECT_FALSE(t.token_ok("nobody", "tok-1"));
  const std::string body = R"({"type":"HEARTBEAT","seq":1,"ts":12.5})";
  EXPECT_TRUE(t.signature_ok("s1", body, hmac_sha256_hex("tok-1", body)));
  EXPECT_FALSE(t.signature_ok("s2", body, hmac_sha256_hex("tok-1", body)));
  EXPECT_FALSE(t.signature_ok("s1", body + " ", hmac_sha256_hex("tok-1", body)));
}

class ChallengeBookTest : public ::testing::Test {
 protected:
  double now_ = 1000.0;
  ChallengeBook book_{[this] { return now_; }, 60.0, 4};
};

TEST_F(ChallengeBookTest, AnIdServesOnceAndOnlyItsOwnSession) {
  const std::string id = book_.issue("s1");
  EXPECT_EQ(book_.redeem("s2", id), ChallengeBook::Redeem::other_session);
  EXPECT_EQ(book_.redeem("s1", id), ChallengeBook::Redeem::ok);  // still usable by its owner
  EXPECT_EQ(book_.redeem("s1", id), ChallengeBook::Redeem::unknown);
  EXPECT_EQ(book_.redeem("s1", "made-up"), ChallengeBook::Redeem::unknown);
  EXPECT_NE(book_.issue("s1"), book_.issue("s1"));
}

TEST_F(ChallengeBookTest, IdsExpire) {
  const std::string fresh = book_.issue("s1");
  const std::string stale = book_.issue("s1");
  now_ += 59.9;
  EXPECT_EQ(book_.redeem("s1", fresh), ChallengeBook::Redeem::ok);
  now_ += 0.1;
  EXPECT_EQ(book_.redeem("s1", stale), ChallengeBook::Redeem::expired);
  EXPECT_EQ(book_.redeem("s1", stale), ChallengeBook::Redeem::unknown);
}

TEST_F(ChallengeBookTest, StaysBoundedDroppingTheOldestFirst) {
  std::vector<std::string> ids;
  for (int i = 0; i < 6; ++i) {
    ids.push_back(book_.issue("s1"));
    now_ += 1;
  }
  EXPECT_EQ(book_.open_count(), 4u);
  EXPECT_EQ(book_.redeem("s1", ids[0]), ChallengeBook::Redeem::unknown);
  EXPECT_EQ(book_.redeem("s1", ids[1]), ChallengeBook::Redeem::unknown);
  EXPECT_EQ(book_.redeem("s1", ids[5]), ChallengeBook::Redeem::ok);
}

}  // namespace
}  // namespace velmora::devserver
