/*
 * Words the verdict on how names that do not exist are answered. nonexistentWords picks the
 * subject, verdict, evidence and advice for each verdict, and nonexistentLine joins them through
 * lineOf, or gives nothing when the verdict is unknown. Addresses, reverse names and servers pass
 * through kit::printableText before they enter a text.
 */
#include "app/nxdomain_text.h"

#include "app/service_names.h"
#include "checks/services.h"
#include "kit/core/ip_address.h"
#include "kit/core/text.h"

namespace dnslens {
namespace {

constexpr const char* subject = "Nonexistent names";

// The address, with its reverse name when one was found.
std::string answeredWith(const NonexistentResult& result) {
  std::string text = "answered with " + kit::printableText(result.address.value_or(""));
  if (result.reverseName) text += " (" + kit::printableText(*result.reverseName) + ")";
  return text;
}

CheckWords rewrittenWords(const NonexistentResult& result) {
  // 0.0.0.0 opens no page: the name just fails later, as unreachable.
  if (kit::isUnspecifiedAddress(result.address.value_or(""))) {
    // The braces fill CheckWords in field order, so the empty string is the consequence. toldOf
    // skips it, and the advice follows the evidence directly.
    return {subject, answeredWith(result),
            "mistyped addresses fail as unreachable instead of as not existing", "",
            "Use a resolver that reports them as they are."};
  }
  return {subject, answeredWith(result),
          "mistyped addresses open a page your provider chooses instead of an error", "",
          "Turn it off in your provider's settings, or use another resolver."};
}

CheckWords inPathWords(const NonexistentResult& result) {
  const std::string server = kit::printableText(result.server.value_or(""));
  // serviceOf gives a pointer that may be null; then the server's own text stands in for the
  // service name, both in the verdict and in the evidence.
  const PublicService* service = serviceOf(server);
  const std::string name = service ? std::string(serviceName(*service)) : server;
  return {subject, answeredWith(result) + " on the way to " + server + " (" + name + ")",
          "something between you and " + name + " rewrites answers", "",
          "Ask whoever runs your network, or use encrypted DNS."};
}

}  // namespace

CheckWords nonexistentWords(const NonexistentResult& result) {
  switch (result.verdict) {
    case NonexistentVerdict::honest:
      // The fields left out keep their empty defaults, so the line ends after the verdict.
      return {subject, "reported as not existing"};
    case NonexistentVerdict::rewritten:
      return rewrittenWords(result);
    case NonexistentVerdict::everyName:
      return {subject, "every name is " + answeredWith(result) + ", even reserved ones",
              "usually a Wi-Fi login page", "", "Log in, then refresh."};
    case NonexistentVerdict::inPath:
      return inPathWords(result);
    case NonexistentVerdict::unknown:
      break;
  }
  return {subject, "can't tell"};
}

std::optional<std::string> nonexistentLine(const NonexistentResult& result) {
  // The caller gets no line at all here, whereas nonexistentWords itself would say "can't tell".
  if (result.verdict == NonexistentVerdict::unknown) return std::nullopt;
  return lineOf(nonexistentWords(result));
}

const char* nonexistentNoticeSummary() {
  return "Names that do not exist are answered";
}

}  // namespace dnslens
