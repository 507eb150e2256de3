/*
 * Goes through the interfaces and then the servers under each one's Doh and Doh6 keys, and
 * flattens them into one list. walkDohSettings hands both family paths to addServers, which asks
 * hasTemplate about each server it keeps. What cannot be opened is passed over, so an empty list
 * may also mean that the interfaces key could not be read.
 */
#include "checks/system/doh_walk.h"

namespace dnslens {
namespace {

// Far above any real machine; a registry beyond them is not read further.
constexpr std::uint32_t interfaceLimit = 256;
constexpr std::uint32_t serverLimit = 64;

bool hasTemplate(Registry& registry, const DohKeys& keys, const std::string& address) {
  const auto opened = registry.open(keys.templates + "\\" + address);
  if (opened.err) return false;
  OpenKey key(registry, opened.key);
  // A template key whose Template reads as empty counts as no template.
  return !registry.readString(key.get(), "Template").empty();
}

// The servers under one family's key (Doh or Doh6) of an interface.
void addServers(Registry& registry, const DohKeys& keys, const std::string& familyPath,
                std::vector<DohSetting>& settings) {
  const auto family = registry.open(familyPath);
  if (family.err) return;
  OpenKey familyKey(registry, family.key);
  for (std::uint32_t index = 0; index < serverLimit; ++index) {
    const auto server = registry.enumKey(familyKey.get(), index);
    if (server.err) break;
    const auto opened = registry.open(familyPath + "\\" + server.name);
    // One unreadable server is skipped, while a failed enumeration above ends the family.
    if (opened.err) continue;
    OpenKey serverKey(registry, opened.key);
    const auto flags = registry.readNumber(serverKey.get(), "DohFlags");
    // Only a missing value drops the server; a DohFlags of 0 is still listed.
    if (!flags) continue;
    settings.push_back({server.name, *flags, hasTemplate(registry, keys, server.name)});
  }
}

}  // namespace

std::vector<DohSetting> walkDohSettings(Registry& registry, const DohKeys& keys) {
  std::vector<DohSetting> settings;
  const auto root = registry.open(keys.interfaces);
  if (root.err) return settings;
  OpenKey rootKey(registry, root.key);
  for (std::uint32_t index = 0; index < interfaceLimit; ++index) {
    const auto iface = registry.enumKey(rootKey.get(), index);
    if (iface.err) break;
    const std::string dohPath = keys.interfaces + "\\" + iface.name + "\\DohInterfaceSettings";
    addServers(registry, keys, dohPath + "\\Doh", settings);
    addServers(registry, keys, dohPath + "\\Doh6", settings);
  }
  return settings;
}

}  // namespace dnslens
