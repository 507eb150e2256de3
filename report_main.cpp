#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/cycle_text.h"
#include "app/one_round.h"
#include "app/report_json.h"
#include "app/report_options.h"
#include "app/report_text.h"
#include "app/verdict_keywords.h"
#include "assets/identity.h"
#include "kit/core/preference_file.h"
#include "kit/core/preferences.h"
#include "kit/core/standard_output.h"
#include "network.h"

namespace {

constexpr int couldNotTell = static_cast<int>(dnslens::ExitStatus::couldNotTell);

// Writes all of `text` to standard output; false, with the reason on standard error, when it
// could not.
bool printed(const std::string& text) {
  const auto failure = kit::writeStandardOutput(text);
  if (failure)
    std::fprintf(stderr, "%s: cannot write to standard output: %s\n", dnslens::reportProgramName,
                 failure->c_str());
  return !failure;
}

int report(bool json) {
  using namespace dnslens;
  // Read only: this program never writes the window's preference file.
  const RoundPreferences preferences =
      roundPreferences(kit::readPreferences(kit::preferencesFile(appId)));
  NetworkSeams network = overTheNetwork();
  const OneRound round =
      runOneRound({[](const kit::Deadline& deadline) { return performLookup(deadline); },
                   std::move(network.operatorLookup), std::move(network.pathChecks)},
                  preferences);
  const auto verdicts = checkVerdicts(round.checks, round.unconfirmed);
  const ExitStatus status = exitStatus(probeSucceeded(round.probe), verdicts);
  const std::string text =
      json ? reportJson(round, preferences, verdicts, status) : windowReport(round.shown);
  return printed(text) ? static_cast<int>(status) : couldNotTell;
}

}  // namespace

int main(int argc, char** argv) {
  dnslens::registerIdentity();
  const auto command =
      dnslens::parseReportCommand(std::vector<std::string_view>(argv + 1, argv + argc));
  int status = EXIT_SUCCESS;
  if (command.error) {
    std::fputs(dnslens::usageErrorText(*command.error).c_str(), stderr);
    status = dnslens::usageErrorStatus;
  } else if (command.action == dnslens::ReportCommand::Action::help) {
    status = printed(dnslens::reportHelp()) ? EXIT_SUCCESS : couldNotTell;
  } else if (command.action == dnslens::ReportCommand::Action::version) {
    status = printed(dnslens::programVersion() + "\n") ? EXIT_SUCCESS : couldNotTell;
  } else {
    status = report(command.json);
  }
  // A lookup may still be stuck on a resolver lane past its deadline: end without joining it.
  std::fflush(nullptr);
  std::_Exit(status);
}
