#include "app/path_check_watch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dnslens {
namespace {

TEST(ChecksNotice, SaysWhatTurnedAndNamesAFewChecksAtMost) {
  struct Case {
    std::vector<TurnedCheck> turned;
    Notice notice;
  };
  const TurnedCheck subnet{NoticeKind::clientSubnet,
                           "Client subnet sent to authoritative servers: 203.0.113.0/24"};
  const auto intercepted = [](int i) {
    return TurnedCheck{NoticeKind::interception,
                       "Direct to 192.0.2." + std::to_string(i) + " — intercepted"};
  };
  const TurnedCheck unvalidated{NoticeKind::validationLost,
                                "DNSSEC: not validated — a forged signature was accepted for "
                                "dnssec-failed.org"};
  const TurnedCheck plain{NoticeKind::encryptionLost, "Transport: plain text"};
  const Case cases[] = {
      {{subnet}, {"Your resolver forwards your subnet", subnet.line}},
      {{unvalidated}, {"Your DNS answers are no longer validated", unvalidated.line}},
      {{plain}, {"Your DNS no longer travels encrypted", plain.line}},
      {{subnet, plain, unvalidated},
       {"Your DNS answers are no longer validated",
        subnet.line + "\n" + plain.line + "\n" + unvalidated.line}},
      {{subnet, intercepted(1)},
       {"Something on the network answers DNS", subnet.line + "\n" + intercepted(1).line}},
      {{intercepted(1), intercepted(2), intercepted(3), intercepted(4), subnet},
       {"Something on the network answers DNS", intercepted(1).line + "\n" + intercepted(2).line +
                                                    "\n" + intercepted(3).line + "\nand 2 more"}},
  };
  for (const auto& c : cases) {
    const Notice got = checksNotice(c.turned);
    EXPECT_EQ(got.summary, c.notice.summary) << c.turned.size();
    EXPECT_EQ(got.body, c.notice.body) << c.turned.size();
  }
}

// A notice held back tells every check of its kind that turned meanwhile, once.
TEST(CheckNotices, EachKindTellsWhatTurnedSinceItsLastNotice) {
  const TurnedCheck subnet{NoticeKind::clientSubnet,
                           "Client subnet sent to authoritative servers: 203.0.113.0/24"};
  const TurnedCheck first{NoticeKind::interception,
                          "Direct to 8.8.8.8 (Google Public DNS): no identity — intercepted"};
  const TurnedCheck second{NoticeKind::interception,
                           "Direct to 1.1.1.1 (Cloudflare): no identity — intercepted"};
  CheckNotices notices;
  notices.turned({first, subnet});
  notices.turned({second});
  const auto intercepted = notices.compose(NoticeKind::interception);
  ASSERT_TRUE(intercepted);
  EXPECT_EQ(intercepted->body, first.line + "\n" + second.line);
  EXPECT_FALSE(notices.compose(NoticeKind::interception)) << "told already";
  const auto forwarded = notices.compose(NoticeKind::clientSubnet);
  ASSERT_TRUE(forwarded);
  EXPECT_EQ(*forwarded, (Notice{"Your resolver forwards your subnet", subnet.line}));
  EXPECT_FALSE(notices.compose(NoticeKind::clientSubnet));
}

TurnedCheck cleared(TurnedCheck turn) {
  turn.cleared = true;
  return turn;
}

// A check that turned bad again within the gate's minute and cleared before its end used to
// be told at the end all the same.
TEST(CheckNotices, ATurnClearedBeforeItIsToldIsNotTold) {
  const TurnedCheck google{NoticeKind::interception,
                           "Direct to 8.8.8.8 (Google Public DNS): no identity — intercepted"};
  const TurnedCheck cloudflare{NoticeKind::interception,
                               "Direct to 1.1.1.1 (Cloudflare): no identity — intercepted"};
  CheckNotices notices;
  notices.turned({google, cloudflare});
  notices.turned({cleared(google)});
  const auto told = notices.compose(NoticeKind::interception);
  ASSERT_TRUE(told);
  EXPECT_EQ(told->body, cloudflare.line) << "only what still holds";
  notices.turned({google});
  notices.turned({cleared(google)});
  EXPECT_FALSE(notices.compose(NoticeKind::interception));
}

PathReport round(DnssecVerdict verdict, Transport transport) {
  PathReport report;
  DnsAnswer forged;
  forged.addresses = {"192.0.2.81"};
  report.dnssec = DnssecResult{{forged, forged, forged, {}}, verdict};
  report.system =
      SystemDnsFacts{{transport, transport == Transport::plain ? "plain text" : ""}, std::nullopt};
  if (transport == Transport::encrypted)
    report.system->transport.text = "DNS over TLS (strict), this answer travelled encrypted";
  return report;
}

// Validation and encryption are lost only after a round found them: never at the first round,
// nor across rounds that could not tell, and once per loss.
TEST(CheckAlarms, ValidationAndEncryptionLostAfterARoundThatHadThem) {
  const std::string unvalidated =
      "DNSSEC: not validated — a forged signature was accepted for dnssec-failed.org and "
      "fail01.dnssec.works";
  const TurnedCheck lostValidation{NoticeKind::validationLost, unvalidated};
  const TurnedCheck lostEncryption{NoticeKind::encryptionLost, "Transport: plain text"};
  struct Step {
    DnssecVerdict dnssec;
    Transport transport;
    std::vector<TurnedCheck> turned;
  };
  const Step steps[] = {
      {DnssecVerdict::notValidated, Transport::plain, {}},  // the first round
      {DnssecVerdict::validated, Transport::encrypted, {}},
      {DnssecVerdict::cantTell, Transport::unknown, {}},  // says neither way
      {DnssecVerdict::notValidated, Transport::plain, {lostValidation, lostEncryption}},
      {DnssecVerdict::notValidated, Transport::plain, {}},
      {DnssecVerdict::validated, Transport::plain, {cleared(lostValidation)}},
      {DnssecVerdict::notValidated,
       Transport::encrypted,
       {lostValidation, cleared(lostEncryption)}},
      {DnssecVerdict::validated, Transport::plain, {cleared(lostValidation), lostEncryption}},
  };
  CheckAlarms alarms;
  for (std::size_t i = 0; i < std::size(steps); ++i)
    EXPECT_EQ(alarms.after(round(steps[i].dnssec, steps[i].transport)), steps[i].turned) << i;
}

}  // namespace
}  // namespace dnslens
