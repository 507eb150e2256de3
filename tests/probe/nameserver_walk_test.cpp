#include "probe/nameserver_walk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace dnslens {
namespace {

constexpr long errNotFound = 2;    // ERROR_FILE_NOT_FOUND
constexpr long errMoreData = 234;  // ERROR_MORE_DATA
constexpr long errNoMore = 259;    // ERROR_NO_MORE_ITEMS

struct FakeInterface {
  std::string name;
  std::optional<std::string> nameServer;
  std::optional<std::string> dhcpNameServer;
  bool opens = true;
};

// An interfaces key with one level of subkeys. Key 0 is the interfaces key, key i+1 the i-th
// interface. It records every path opened and every close, and flags any use of a key that
// is not open.
class FakeRegistry final : public Registry {
 public:
  FakeRegistry(std::vector<FakeInterface> interfaces, bool rootExists,
               std::optional<std::uint32_t> enumFailsAt)
      : interfaces_(std::move(interfaces)), rootExists_(rootExists), enumFailsAt_(enumFailsAt) {}

  Opened open(const std::string& path) override {
    opened.push_back(path);
    if (path == interfacesKeyPath) return rootExists_ ? hand(0) : Opened{0, errNotFound};
    for (std::size_t i = 0; i < interfaces_.size(); ++i) {
      const FakeInterface& iface = interfaces_[i];
      if (iface.opens && path == std::string(interfacesKeyPath) + "\\" + iface.name) {
        return hand(i + 1);
      }
    }
    return {0, errNotFound};
  }

  Subkey enumKey(Key key, std::uint32_t index) override {
    checkOpen(key);
    if (enumFailsAt_ == index) return {{}, errMoreData};
    if (index >= interfaces_.size()) return {{}, errNoMore};
    return {interfaces_[index].name, std::nullopt};
  }

  std::string readString(Key key, const std::string& name) override {
    checkOpen(key);
    EXPECT_NE(key, 0u) << "values are read from interface keys only";
    if (key == 0) return {};
    const FakeInterface& iface = interfaces_[key - 1];
    const auto& value = name == "NameServer"       ? iface.nameServer
                        : name == "DhcpNameServer" ? iface.dhcpNameServer
                                                   : std::optional<std::string>();
    return value.value_or("");
  }

  std::optional<std::uint64_t> readNumber(Key, const std::string&) override {
    ADD_FAILURE() << "the walk reads text values only";
    return std::nullopt;
  }

  void close(Key key) override {
    checkOpen(key);
    ++closes_[key];
  }

  // Every key handed out was closed exactly once; nothing else was closed.
  void expectAllClosedOnce() const {
    for (Key key : handed_) EXPECT_EQ(closes_.count(key) ? closes_.at(key) : 0, 1) << "key " << key;
    for (const auto& [key, count] : closes_) EXPECT_TRUE(handed_.count(key)) << "key " << key;
  }

  std::vector<std::string> opened;

 private:
  Opened hand(Key key) {
    handed_.insert(key);
    return {key, std::nullopt};
  }
  void checkOpen(Key key) const {
    EXPECT_TRUE(handed_.count(key) && !closes_.count(key)) << "key " << key << " is not open";
  }

  std::vector<FakeInterface> interfaces_;
  bool rootExists_;
  std::optional<std::uint32_t> enumFailsAt_;
  std::set<Key> handed_;
  std::map<Key, int> closes_;
};

using Resolvers = std::vector<ConfiguredResolver>;

// Entries that are addresses alone, without a zone.
Resolvers bare(const std::vector<std::string>& addresses) {
  Resolvers resolvers;
  for (const auto& address : addresses) resolvers.push_back({address});
  return resolvers;
}

Resolvers walkFake(FakeRegistry& registry) {
  Resolvers found = walkNameservers(registry);
  registry.expectAllClosedOnce();
  return found;
}

struct ValueCase {
  const char* what;
  std::vector<FakeInterface> interfaces;
  Resolvers want;
};

TEST(WalkNameserversTest, SplitsAndCollectsValues) {
  const std::vector<ValueCase> cases = {
      {"comma", {{"a", "192.0.2.53,198.51.100.53", {}}}, bare({"192.0.2.53", "198.51.100.53"})},
      {"space", {{"a", "192.0.2.53 198.51.100.53", {}}}, bare({"192.0.2.53", "198.51.100.53"})},
      {"comma and space",
       {{"a", "192.0.2.53, 198.51.100.53", {}}},
       bare({"192.0.2.53", "198.51.100.53"})},
      {"runs of both",
       {{"a", "192.0.2.53 ,, ,198.51.100.53", {}}},
       bare({"192.0.2.53", "198.51.100.53"})},
      {"leading and trailing", {{"a", ",192.0.2.53,", {}}}, bare({"192.0.2.53"})},
      {"only separators", {{"a", " , ,", ""}}, bare({})},
      {"semicolon kept",
       {{"a", "192.0.2.53;198.51.100.53", {}}},
       bare({"192.0.2.53;198.51.100.53"})},
      {"tab kept", {{"a", "192.0.2.53\t198.51.100.53", {}}}, bare({"192.0.2.53\t198.51.100.53"})},
      {"line breaks kept",
       {{"a", "192.0.2.53\r\n198.51.100.53\n", {}}},
       bare({"192.0.2.53\r\n198.51.100.53\n"})},
      {"verbatim, address or not, a zone apart",
       {{"a", "dns.example.  fe80::1%12,caf\xc3\xa9", {}}},
       {{"dns.example."}, {"fe80::1", "12"}, {"caf\xc3\xa9"}}},
      {"a zone after the first %; a bare % stays in the address",
       {{"a", "fe80::1%eth0%1 fe80::2%", {}}},
       {{"fe80::1", "eth0%1"}, {"fe80::2%"}}},
      {"hand-entered before dhcp",
       {{"a", "192.0.2.2", "192.0.2.1"}},
       bare({"192.0.2.2", "192.0.2.1"})},
      {"twice in one interface",
       {{"a", "192.0.2.1 192.0.2.2 192.0.2.1", "192.0.2.2,192.0.2.3"}},
       bare({"192.0.2.1", "192.0.2.2", "192.0.2.3"})},
      {"across interfaces, first place kept",
       {{"a", "192.0.2.1", "192.0.2.2"}, {"b", "192.0.2.3 192.0.2.2", "192.0.2.1,192.0.2.4"}},
       bare({"192.0.2.1", "192.0.2.2", "192.0.2.3", "192.0.2.4"})},
      {"interface without values skipped",
       {{"a", "192.0.2.1", {}}, {"b", {}, {}}, {"c", {}, "192.0.2.3"}},
       bare({"192.0.2.1", "192.0.2.3"})},
      {"no interface has a value", {{"a", {}, {}}, {"b", "", {}}}, bare({})},
      {"no interfaces", {}, {}},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakeRegistry registry(c.interfaces, true, std::nullopt);
    EXPECT_EQ(walkFake(registry), c.want);
  }
}

struct WalkCase {
  const char* what;
  bool rootExists;
  std::vector<FakeInterface> interfaces;
  std::optional<std::uint32_t> enumFailsAt;
  Resolvers want;
  std::vector<std::string> opened;  // relative to the interfaces key; "" is the key itself
};

TEST(WalkNameserversTest, OpensByFullPathAndEndsOnFailures) {
  const std::vector<WalkCase> cases = {
      {"interfaces key missing", false, {{"a", "192.0.2.1", {}}}, std::nullopt, {}, {""}},
      {"every interface opened by full path",
       true,
       {{"{guid-1}", "192.0.2.1", {}}, {"{guid-2}", "192.0.2.2", {}}},
       std::nullopt,
       bare({"192.0.2.1", "192.0.2.2"}),
       {"", "{guid-1}", "{guid-2}"}},
      {"interface that fails to open is skipped",
       true,
       {{"a", "192.0.2.1", {}}, {"b", "192.0.2.2", {}, false}, {"c", "192.0.2.3", {}}},
       std::nullopt,
       bare({"192.0.2.1", "192.0.2.3"}),
       {"", "a", "b", "c"}},
      {"enumeration failing mid-way keeps what was gathered",
       true,
       {{"a", "192.0.2.1", {}}, {"b", "192.0.2.2", {}}, {"c", "192.0.2.3", {}}},
       1,
       bare({"192.0.2.1"}),
       {"", "a"}},
      {"enumeration failing at once", true, {{"a", "192.0.2.1", {}}}, 0, {}, {""}},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakeRegistry registry(c.interfaces, c.rootExists, c.enumFailsAt);
    EXPECT_EQ(walkFake(registry), c.want);
    std::vector<std::string> opened;
    for (const std::string& name : c.opened) {
      opened.push_back(std::string(interfacesKeyPath) + (name.empty() ? "" : "\\" + name));
    }
    EXPECT_EQ(registry.opened, opened);
  }
}

}  // namespace
}  // namespace dnslens
