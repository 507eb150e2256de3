#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/core/distinct_list.h"
#include "probe/registry.h"

// The registry walk that collects the configured resolvers on Windows.
namespace dnslens {

inline constexpr const char* interfacesKeyPath =
    "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces";

// The pieces of one NameServer value: maximal runs without ',' or ' ', so runs of separators
// count once and no piece is empty. Other white space and ';' stay inside a piece.
inline std::vector<std::string> splitNameservers(std::string_view value) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while ((start = value.find_first_not_of(", ", start)) != std::string_view::npos) {
    std::size_t end = value.find_first_of(", ", start);
    if (end == std::string_view::npos) end = value.size();
    pieces.emplace_back(value.substr(start, end - start));
    start = end;
  }
  return pieces;
}

// Entries in first-seen order, each once, across every value added.
class NameserverCollector {
 public:
  void addValue(std::string_view value) {
    for (std::string& piece : splitNameservers(value)) entries_.add(std::move(piece));
  }
  std::vector<std::string> take() { return entries_.take(); }

 private:
  kit::DistinctList entries_;
};

// "NameServer" then "DhcpNameServer" of every subkey of `interfaces`, split and collected.
// Each interface key is opened by its full path, not relative to the interfaces key. The
// first enumeration error, the normal end of the list included, ends the walk.
inline std::vector<std::string> walkNameservers(Registry& registry,
                                                const std::string& interfaces = interfacesKeyPath) {
  NameserverCollector found;
  auto root = registry.open(interfaces);
  if (root.err) return {};
  OpenKey rootKey(registry, root.key);
  for (std::uint32_t index = 0;; ++index) {
    auto sub = registry.enumKey(rootKey.get(), index);
    if (sub.err) break;
    auto iface = registry.open(interfaces + "\\" + sub.name);
    if (iface.err) continue;
    OpenKey ifaceKey(registry, iface.key);
    found.addValue(registry.readString(ifaceKey.get(), "NameServer"));
    found.addValue(registry.readString(ifaceKey.get(), "DhcpNameServer"));
  }
  return found.take();
}

}  // namespace dnslens
