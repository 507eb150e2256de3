#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The report program's command line: its options, its help, and what it says of a wrong one.
namespace dnslens {

inline constexpr const char* reportProgramName = "corvane-dnslens-report";

// The exit status of a command line the program cannot take, as of a round that could not
// tell: scripts that only tell 0 from the rest still see that nothing was checked.
inline constexpr int usageErrorStatus = 2;

struct ReportCommand {
  enum class Action { report, help, version };
  Action action = Action::report;
  bool json = false;
  // What is wrong with the command line; the action is not taken then.
  std::optional<std::string> error = std::nullopt;
};

// The command for the arguments after the program's name.
ReportCommand parseReportCommand(const std::vector<std::string_view>& arguments);

// What --help prints.
std::string reportHelp();

// What standard error says of a wrong command line: the fault, then where help is.
std::string usageErrorText(const std::string& error);

}  // namespace dnslens
