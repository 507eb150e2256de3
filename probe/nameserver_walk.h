#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "probe/distinct_list.h"

// The registry walk that collects the configured resolvers, written against a small seam so
// that the same code runs over the real registry on Windows and over a fake in Linux tests.
// A `Registry` offers (any key type, any error type testable as a bool):
//   open(path)           -> {key, err}  path from HKEY_LOCAL_MACHINE; err set on failure
//   enumKey(key, index)  -> {name, err} err set at the end of the list and on any failure
//   readString(key, name) -> std::string, empty on any failure
//   close(key)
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
  DistinctList entries_;
};

// Closes a successfully opened key when its scope ends, so no path out of the walk leaks one.
template <typename Registry, typename Key>
class OpenKey {
 public:
  OpenKey(Registry& registry, Key key) : registry_(registry), key_(key) {}
  ~OpenKey() { registry_.close(key_); }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  const Key& get() const { return key_; }

 private:
  Registry& registry_;
  Key key_;
};

// "NameServer" then "DhcpNameServer" of every subkey of `interfaces`, split and collected.
// Each interface key is opened by its full path, not relative to the interfaces key. The
// first enumeration error, the normal end of the list included, ends the walk.
template <typename Registry>
std::vector<std::string> walkNameservers(Registry& registry,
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
