#include "app/path_check_watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "support/dns_answers.h"

namespace dnslens {
namespace {

std::vector<std::string> linesOf(const std::vector<TurnedCheck>& turned) {
  std::vector<std::string> lines;
  for (const auto& turn : turned)
    lines.push_back((turn.cleared ? "cleared: " : "") + turnedLine(turn));
  return lines;
}

DirectResult direct(const char* server, Verdict verdict) {
  DnsAnswer identity;
  identity.records = {{"x"}};
  identity.definite = true;
  return {server,
          serviceOf(server),
          {addresses({"192.0.2.1"}), identity, std::vector{AsOperator{64500, "EXAMPLE-NET, US"}}},
          verdict};
}

// A notice held back tells every check of its kind that turned meanwhile, once.
TEST(CheckNotices, EachKindTellsWhatTurnedSinceItsLastNotice) {
  const TurnedCheck plain{NoticeKind::encryptionLost,
                          TransportFinding{Transport::plain, SystemResolverTransport{}}};
  const TurnedCheck first{NoticeKind::interception, direct("8.8.8.8", Verdict::intercepted)};
  const TurnedCheck second{NoticeKind::interception, direct("1.1.1.1", Verdict::intercepted)};
  CheckNotices notices;
  notices.turned({first, plain});
  notices.turned({second});
  const auto intercepted = notices.compose(NoticeKind::interception);
  ASSERT_TRUE(intercepted);
  EXPECT_EQ(*intercepted, checksNotice({first, second}));
  EXPECT_FALSE(notices.compose(NoticeKind::interception)) << "told already";
  const auto lost = notices.compose(NoticeKind::encryptionLost);
  ASSERT_TRUE(lost);
  EXPECT_EQ(*lost, checksNotice({plain}));
  EXPECT_FALSE(notices.compose(NoticeKind::encryptionLost));
}

TurnedCheck cleared(TurnedCheck turn) {
  turn.cleared = true;
  return turn;
}

// A check that turned bad again within the gate's minute and cleared before its end used to
// be told at the end all the same.
TEST(CheckNotices, ATurnClearedBeforeItIsToldIsNotTold) {
  const TurnedCheck google{NoticeKind::interception,
                           direct("8.8.8.8", Verdict::intercepted),
                           {Check::direct, "8.8.8.8"}};
  const TurnedCheck cloudflare{NoticeKind::interception,
                               direct("1.1.1.1", Verdict::intercepted),
                               {Check::direct, "1.1.1.1"}};
  CheckNotices notices;
  notices.turned({google, cloudflare});
  notices.turned({cleared(google)});
  const auto told = notices.compose(NoticeKind::interception);
  ASSERT_TRUE(told);
  EXPECT_EQ(*told, checksNotice({cloudflare})) << "only what still holds";
  notices.turned({google});
  notices.turned({cleared(google)});
  EXPECT_FALSE(notices.compose(NoticeKind::interception));
}

PathReport round(DnssecVerdict verdict, Transport transport, std::optional<Verdict> google) {
  PathReport report;
  DnsAnswer forged;
  forged.addresses = {"192.0.2.81"};
  report.dnssec = DnssecResult{{forged, forged, forged, {}}, verdict};
  TransportSource source;
  if (transport == Transport::plain) source = SystemResolverTransport{};
  if (transport == Transport::encrypted)
    source = ResolvedTransport{DotMode::strict, AnswerTravel::encrypted};
  report.system = SystemDnsFacts{{transport, source}, std::nullopt};
  if (google) report.direct.push_back(direct("8.8.8.8", *google));
  return report;
}

// An interception is told once two rounds in a row found it; validation and encryption are
// lost only after a round found them: never at the first round, nor across rounds that could
// not tell, and once per loss.
TEST(CheckAlarms, InterceptionAfterTwoRoundsLossesAfterARoundThatHadThem) {
  const std::string unvalidated =
      dnssecLine(*round(DnssecVerdict::notValidated, Transport::plain, {}).dnssec, std::nullopt);
  const std::string plain = *transportLine(*round({}, Transport::plain, {}).system);
  const std::string intercepted = directLine(direct("8.8.8.8", Verdict::intercepted));
  struct Step {
    DnssecVerdict dnssec;
    Transport transport;
    std::optional<Verdict> google;
    std::vector<std::string> turned;
  };
  const Step steps[] = {
      // The first round: one round is not evidence.
      {DnssecVerdict::notValidated, Transport::plain, Verdict::intercepted, {}},
      {DnssecVerdict::validated, Transport::encrypted, Verdict::intercepted, {intercepted}},
      {DnssecVerdict::cantTell, Transport::unknown, Verdict::noAnswer, {}},  // says neither way
      {DnssecVerdict::notValidated, Transport::plain, std::nullopt, {unvalidated, plain}},
      {DnssecVerdict::notValidated, Transport::plain, Verdict::own, {"cleared: " + intercepted}},
      {DnssecVerdict::validated, Transport::plain, Verdict::unknown, {"cleared: " + unvalidated}},
      {DnssecVerdict::notValidated,
       Transport::encrypted,
       Verdict::intercepted,
       {unvalidated, "cleared: " + plain}},
      {DnssecVerdict::validated,
       Transport::plain,
       Verdict::intercepted,
       {intercepted, "cleared: " + unvalidated, plain}},
      {DnssecVerdict::validated, Transport::plain, Verdict::own, {"cleared: " + intercepted}},
      // A stray round: never told, so nothing to clear.
      {DnssecVerdict::validated, Transport::plain, Verdict::intercepted, {}},
      {DnssecVerdict::validated, Transport::plain, Verdict::own, {}},
      // Rounds that could not tell neither confirm nor break a run.
      {DnssecVerdict::validated, Transport::plain, Verdict::intercepted, {}},
      {DnssecVerdict::validated, Transport::plain, Verdict::noAnswer, {}},
      {DnssecVerdict::validated, Transport::plain, Verdict::intercepted, {intercepted}},
  };
  CheckAlarms alarms;
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const auto turned = alarms.after(round(steps[i].dnssec, steps[i].transport, steps[i].google));
    EXPECT_EQ(linesOf(turned), steps[i].turned) << i;
  }
}

// A line tells an interception one round found as unconfirmed, and the round that confirms it,
// the one that raises its notice, drops that; a round that could not tell neither confirms
// nor breaks the run.
TEST(PathCheckWatch, AnInterceptionIsUnconfirmedUntilTheSecondRoundInARow) {
  const std::string google = "8.8.8.8 (Google Public DNS): ";
  const std::string configured = "Configured Google Public DNS: ";
  struct Step {
    Verdict verdict;
    std::vector<std::string> starts;  // of the lines, up to the evidence
  };
  const Step steps[] = {
      {Verdict::intercepted,
       {configured + "intercepted (unconfirmed)", google + "intercepted (unconfirmed)"}},
      {Verdict::intercepted, {configured + "intercepted", google + "intercepted"}},
      {Verdict::own, {configured + "not intercepted", google + "not intercepted"}},
      {Verdict::intercepted,
       {configured + "intercepted (unconfirmed)", google + "intercepted (unconfirmed)"}},
      {Verdict::noAnswer, {google + "no answer"}},
      {Verdict::intercepted, {configured + "intercepted", google + "intercepted"}},
  };
  std::size_t round = 0;
  std::promise<void> learned;
  PathCheckWatch watch(
      [&](const PathCheckInput&) {
        const Verdict verdict = steps[round].verdict;
        PathReport report;
        report.direct.push_back(direct("8.8.8.8", verdict));
        if (verdict != Verdict::noAnswer) {
          report.configured = ConfiguredResult{
              {serviceOf("8.8.8.8")}, {{64500, "EXAMPLE-NET, US"}}, verdict != Verdict::own};
        }
        return report;
      },
      [&] { learned.set_value(); }, [](const std::vector<TurnedCheck>&) {});
  for (; round < std::size(steps); ++round) {
    learned = {};
    auto done = learned.get_future();
    watch.submit({});
    ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    std::vector<std::string> starts;
    for (const auto& line : watch.lines()) starts.push_back(line.substr(0, line.find(" \u2014 ")));
    EXPECT_EQ(starts, steps[round].starts) << round;
  }
}

}  // namespace
}  // namespace dnslens
