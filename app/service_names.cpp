/*
 * Gives the display name of a public service from its identity; Quad9's is returned after the
 * switch, not inside it.
 */
#include "app/service_names.h"

namespace dnslens {

std::string_view serviceName(const PublicService& service) {
  switch (service.identity) {
    case Identity::google:
      return "Google Public DNS";
    case Identity::cloudflare:
      return "Cloudflare";
    case Identity::opendns:
      return "OpenDNS";
    case Identity::quad9:
      break;
  }
  return "Quad9";
}

}  // namespace dnslens
