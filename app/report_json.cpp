/*
 * Renders one finished round as a single JSON document. reportJson puts the program, the switches,
 * the probe and the check verdicts together from small helpers that each build one part, and turns
 * the whole into text at the end. The helpers run no lookups: operators, reverse names and
 * verdicts must already be in what the caller passes. A value that is not known is written as
 * null, so the key is still there for a reader.
 */
#include "app/report_json.h"

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "app/cycle_text.h"
#include "app/shown_window.h"
#include "kit/core/metadata.h"

namespace dnslens {
namespace {

using nlohmann::json;

// "2027-01-02T16:50:01Z": the time in UTC, to the second.
std::string utcText(std::chrono::system_clock::time_point at) {
  using namespace std::chrono;
  // floor rounds towards the past even before 1970, where a plain cast would round towards zero:
  // half a second before the epoch becomes -1 s, not 0.
  const auto seconds = floor<std::chrono::seconds>(at);
  const auto day = floor<days>(seconds);
  const year_month_day date{day};
  // What is left after taking off the day is 0 to 86399 s; 60601 s splits into 16:50:01.
  const hh_mm_ss time{seconds - day};
  // A four-digit year needs 20 characters and the terminator, so longer or negative years fit too.
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

json operatorJson(const std::optional<OperatorCache::Entry>& entry) {
  if (!entry || entry->state != OperatorCache::State::known) return nullptr;
  return networksJson(entry->networks);
}

json addressesJson(const OneRound& round) {
  const auto addresses = addressesShown(round.probe);
  // An explicit array, so that a round without addresses gives [] and not null.
  json list = json::array();
  // The index is shared: round.operators must have an entry for each address, in the order
  // addressesShown returns them.
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    const auto reverse = round.probe.ptrNames.find(addresses[i]);
    // Each inner pair starts with a string, which makes the library read the braces as an object;
    // otherwise it would build nested arrays.
    list.push_back({{"address", addresses[i]},
                    {"reverse_name",
                     reverse == round.probe.ptrNames.end() ? json(nullptr) : json(reverse->second)},
                    {"networks", operatorJson(round.operators[i])},
                    {"answers_every_name",
                     !amongEveryName({addresses[i]}, round.shown.answersEveryName).empty()}});
  }
  return list;
}

json probeJson(const OneRound& round) {
  const probeResult& probe = round.probe;
  json configured = json::array();
  for (const auto& resolver : probe.configured) {
    configured.push_back({{"address", resolver.address},
                          {"zone", resolver.zone.empty() ? json(nullptr) : json(resolver.zone)},
                          {"via_systemd_resolved", resolver.viaResolved}});
  }
  // The cast drops fractions: 1.9 ms is reported as 1.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(probe.queryDuration);
  return {{"name", probeName},
          {"succeeded", probeSucceeded(probe)},
          {"error", probe.err ? json(*probe.err) : json(nullptr)},
          {"started_at", utcText(probe.startedAt)},
          {"query_ms", ms.count()},
          {"addresses", addressesJson(round)},
          {"configured_resolvers", configured}};
}

json checksJson(const std::vector<CheckVerdict>& verdicts) {
  json list = json::array();
  for (const auto& verdict : verdicts) {
    list.push_back({{"check", verdict.check},
                    {"verdict", verdict.verdict},
                    {"text", verdict.text ? json(*verdict.text) : json(nullptr)},
                    {"evidence", verdict.evidence}});
  }
  return list;
}

}  // namespace

std::string reportJson(const OneRound& round, const RoundPreferences& preferences,
                       const std::vector<CheckVerdict>& verdicts, ExitStatus status) {
  // The library's default object sorts its keys, so "checks" is printed before "probe" whatever
  // the order here. Arrays keep the order they were filled in.
  const json document = {
      {"program", kit::metadata().name},
      {"version", kit::metadata().version},
      {"result", statusKeyword(status)},
      {"switches",
       {{"path_checks", preferences.pathChecks},
        {"operator_lookups", preferences.operatorLookups}}},
      {"probe", probeJson(round)},
      {"checks", checksJson(verdicts)},
  };
  // ASCII only, and bytes from the network that are no UTF-8 replaced: a terminal shows it as
  // it is, and every parser reads it.
  return document.dump(-1, ' ', true, json::error_handler_t::replace) + "\n";
}

}  // namespace dnslens
