#include "app/nxdomain_text.h"

#include "checks/services.h"
#include "kit/core/ip_address.h"
#include "kit/core/text.h"

namespace dnslens {
namespace {

constexpr const char* subject = "Nonexistent names: ";

// The address, with its reverse name when one was found.
std::string evidence(const NonexistentResult& result) {
  std::string text = kit::printableText(result.address.value_or(""));
  if (result.reverseName) text += " (" + kit::printableText(*result.reverseName) + ")";
  return text;
}

std::string rewrittenLine(const NonexistentResult& result) {
  const std::string line = subject + std::string("answered with ") + evidence(result);
  // 0.0.0.0 opens no page: the name just fails later, as unreachable.
  if (kit::isUnspecifiedAddress(result.address.value_or("")))
    return line +
           " \u2014 mistyped addresses fail as unreachable instead of as not existing; use a "
           "resolver that reports them as they are";
  return line +
         " \u2014 mistyped addresses open a page your provider chooses instead of an error; turn "
         "it off in your provider's settings, or use another resolver";
}

std::string inPathLine(const NonexistentResult& result) {
  const std::string server = kit::printableText(result.server.value_or(""));
  const PublicService* service = serviceOf(server);
  const std::string name = service ? std::string(service->name) : server;
  return subject + std::string("answered with ") + evidence(result) + " on the way to " + server +
         " (" + name + ") \u2014 something between you and " + name +
         " rewrites answers; ask whoever runs your network, or use encrypted DNS";
}

}  // namespace

std::optional<std::string> nonexistentLine(const NonexistentResult& result) {
  switch (result.verdict) {
    case NonexistentVerdict::honest:
      return subject + std::string("reported as not existing");
    case NonexistentVerdict::rewritten:
      return rewrittenLine(result);
    case NonexistentVerdict::everyName:
      return subject + std::string("every name is answered with ") + evidence(result) +
             ", even reserved ones \u2014 usually a Wi-Fi login page; log in, then refresh";
    case NonexistentVerdict::inPath:
      return inPathLine(result);
    case NonexistentVerdict::unknown:
      break;
  }
  return std::nullopt;
}

const char* nonexistentNoticeSummary() {
  return "Names that do not exist are answered";
}

}  // namespace dnslens
