/*
 * Reads the report program's command line and holds the texts for its help and for a wrong command
 * line. The parser prints nothing itself: it fills a ReportCommand, stops at the first argument it
 * does not know and leaves the message in `error`, in the form usageErrorText wraps with the
 * program's name and a hint.
 */
#include "app/report_options.h"

namespace dnslens {

ReportCommand parseReportCommand(const std::vector<std::string_view>& arguments) {
  ReportCommand command;
  // The last of --help and --version wins, while --json only sets its flag, whatever the action.
  for (const std::string_view argument : arguments) {
    if (argument == "--json") {
      command.json = true;
    } else if (argument == "--help" || argument == "-h") {
      command.action = ReportCommand::Action::help;
    } else if (argument == "--version") {
      command.action = ReportCommand::Action::version;
    } else {
      // A lone "-" is no option: it gives "unexpected argument '-'", while "-x" gives "unknown
      // option '-x'".
      const bool option = argument.starts_with("-") && argument != "-";
      command.error =
          (option ? "unknown option '" : "unexpected argument '") + std::string(argument) + "'";
      // What earlier arguments set stays in place, so `error` must be looked at before `action`.
      return command;
    }
  }
  return command;
}

std::string reportHelp() {
  return std::string("Usage: ") + reportProgramName + " [--json]\n" +
         "Runs one probe and one round of the path checks, as the Corvane DNS Lens window does,\n"
         "prints the report the window copies with Ctrl+C, and exits.\n"
         "\n"
         "  --json      print one JSON object instead of the plain-text report\n"
         "  -h, --help  print this help and exit\n"
         "  --version   print the version and exit\n"
         "\n"
         "The preference file's \"path_checks\" and \"operator_lookups\" switches apply; the\n"
         "program writes nothing.\n"
         "\n"
         "Exit status:\n"
         "  0  nothing is wrong\n"
         "  1  a check found something wrong: a resolver answered in another's place\n"
         "     (intercepted), a forged DNSSEC signature was accepted, or names that do\n"
         "     not exist were answered with an address\n"
         "  2  could not tell: the probe failed, or a check that looks for something wrong\n"
         "     could not tell; also for an unknown option or argument\n";
}

std::string usageErrorText(const std::string& error) {
  return std::string(reportProgramName) + ": " + error + "\nTry '" + reportProgramName +
         " --help' for more information.\n";
}

}  // namespace dnslens
