/*
 * Tests walkDohSettings against a registry held in memory. Tests build a map from full key path to
 * node, hand a copy to a FakeTree, and compare what the walk returns with a list written by hand.
 * The helpers lay the map out as the walk reads it: servers below an interface's family key,
 * templates below a root of their own. Because the fake also tracks open keys, a walk that finds
 * the right settings still fails if it mishandles a key.
 */
#include "checks/system/doh_walk.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace dnslens {
namespace {

constexpr long errNotFound = 2;  // ERROR_FILE_NOT_FOUND
constexpr long errNoMore = 259;  // ERROR_NO_MORE_ITEMS

// A registry of keys by full path, each with its subkeys in order and its values. It flags
// any use of a key that is not open and any key left open.
class FakeTree final : public Registry {
 public:
  struct Node {
    std::vector<std::string> subkeys;
    std::map<std::string, std::string> strings;
    std::map<std::string, std::uint64_t> numbers;
  };

  explicit FakeTree(std::map<std::string, Node> nodes) : nodes_(std::move(nodes)) {}
  ~FakeTree() override {
    for (const auto& [key, path] : open_) ADD_FAILURE() << path << " was left open";
  }

  Opened open(const std::string& path) override {
    if (!nodes_.count(path)) return {0, errNotFound};
    // Numbers start at 1 and are not reused, even for the same path, so a stale key cannot pass
    // for a newer one and the 0 returned with an error is not an open key.
    open_[++lastKey_] = path;
    return {lastKey_, std::nullopt};
  }
  Subkey enumKey(Key key, std::uint32_t index) override {
    const Node& node = nodeOf(key);
    if (index >= node.subkeys.size()) return {{}, errNoMore};
    return {node.subkeys[index], std::nullopt};
  }
  std::string readString(Key key, const std::string& name) override {
    const Node& node = nodeOf(key);
    return node.strings.count(name) ? node.strings.at(name) : "";
  }
  std::optional<std::uint64_t> readNumber(Key key, const std::string& name) override {
    const Node& node = nodeOf(key);
    if (!node.numbers.count(name)) return std::nullopt;
    return node.numbers.at(name);
  }
  void close(Key key) override {
    EXPECT_EQ(open_.erase(key), 1u) << "key " << key << " closed but not open";
  }

 private:
  const Node& nodeOf(Key key) {
    // Static, so the reference handed back after a failure outlives the call.
    static const Node none;
    if (!open_.count(key)) {
      ADD_FAILURE() << "key " << key << " is not open";
      return none;
    }
    // Neither lookup can throw: the key was just found in open_, and open() records a path after
    // finding it in nodes_, which does not change later.
    return nodes_.at(open_.at(key));
  }

  std::map<std::string, Node> nodes_;
  std::map<Key, std::string> open_;
  Key lastKey_ = 0;
};

const DohKeys keys;

std::string family(const std::string& iface, const std::string& name) {
  return keys.interfaces + "\\" + iface + "\\DohInterfaceSettings\\" + name;
}

// An interface whose servers of one family carry the given DohFlags (none: no value).
void addServers(std::map<std::string, FakeTree::Node>& tree, const std::string& iface,
                const std::string& familyName,
                const std::vector<std::pair<std::string, std::optional<std::uint64_t>>>& servers) {
  auto& root = tree[keys.interfaces];
  // {a} is added for Doh and again for Doh6 but must be listed once, or enumeration would yield it
  // twice.
  if (std::find(root.subkeys.begin(), root.subkeys.end(), iface) == root.subkeys.end())
    root.subkeys.push_back(iface);
  // Map references survive later insertions, so this one stays valid while the loop adds server
  // nodes.
  auto& familyNode = tree[family(iface, familyName)];
  for (const auto& [address, flags] : servers) {
    familyNode.subkeys.push_back(address);
    auto& server = tree[family(iface, familyName) + "\\" + address];
    if (flags) server.numbers["DohFlags"] = *flags;
  }
}

void addTemplate(std::map<std::string, FakeTree::Node>& tree, const std::string& address,
                 const std::string& text) {
  tree[keys.templates].subkeys.push_back(address);
  tree[keys.templates + "\\" + address].strings["Template"] = text;
}

TEST(WalkDohSettingsTest, ReadsEveryInterfaceAndFamily) {
  std::map<std::string, FakeTree::Node> tree;
  addServers(tree, "{a}", "Doh", {{"1.1.1.1", 1}, {"192.0.2.1", 2}, {"192.0.2.2", std::nullopt}});
  addServers(tree, "{a}", "Doh6", {{"2606:4700:4700::1111", 5}});
  addServers(tree, "{b}", "Doh", {{"1.1.1.1", 0}});
  tree[keys.interfaces].subkeys.push_back("{no-doh-settings}");
  addTemplate(tree, "1.1.1.1", "https://cloudflare-dns.com/dns-query");
  addTemplate(tree, "2606:4700:4700::1111", "");  // an empty template is none
  // A server key listed but not there to open is skipped.
  tree[family("{b}", "Doh")].subkeys.push_back("192.0.2.9");

  FakeTree registry(tree);
  const std::vector<DohSetting> found = walkDohSettings(registry, keys);
  // Results follow enumeration order: {a} before {b}, and Doh before Doh6 within an interface.
  const std::vector<DohSetting> want = {{"1.1.1.1", 1, true},
                                        {"192.0.2.1", 2, false},
                                        {"2606:4700:4700::1111", 5, false},
                                        {"1.1.1.1", 0, true}};
  // Stops here on a mismatch, since the loop indexes found by the size of want.
  ASSERT_EQ(found.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(found[i].address, want[i].address);
    EXPECT_EQ(found[i].flags, want[i].flags);
    EXPECT_EQ(found[i].knownTemplate, want[i].knownTemplate);
  }
}

TEST(WalkDohSettingsTest, MissingKeysGiveNothing) {
  FakeTree empty({});
  EXPECT_TRUE(walkDohSettings(empty, keys).empty());
  std::map<std::string, FakeTree::Node> tree;
  // Lists {a} without giving it a node, so the walk meets a name it cannot open further down.
  tree[keys.interfaces].subkeys = {"{a}"};
  FakeTree bare(tree);
  EXPECT_TRUE(walkDohSettings(bare, keys).empty());
}

}  // namespace
}  // namespace dnslens
