#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
#include "network.h"

namespace {

constexpr int couldNotTell = static_cast<int>(dnslens::ExitStatus::couldNotTell);

// Writes all of `text` to standard output; false, with the reason on standard error, when it
// could not (a closed pipe, a full disk).
bool printed(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0)
    return true;
  std::fprintf(stderr, "%s: cannot write the report: %s\n", dnslens::reportProgramName,
               std::strerror(errno));
  return false;
}

int report(bool json) {
  using namespace dnslens;
  // Read only: this program never writes the window's preference file.
  const RoundPreferences preferences =
      roundPreferences(kit::readPreferences(kit::preferencesFile(appId)));
  NetworkSeams network = overTheNetwork();
  const OneRound round = runOneRound(
      {[](const kit::Deadline& deadline) { return performLookup(deadline); },
       std::move(network.operatorLookup), std::move(network.pathChecks)},
      preferences);
  const auto verdicts = checkVerdicts(round.checks);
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
