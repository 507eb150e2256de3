#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// The preference store's values: one JSON object, read from text, merged, queried and written
// back in the store's own form. Pure: no file, no lock, no clock. Never throws.
class PreferenceObject {
 public:
  // Far above any real preference file; a longer text is damaged and not read.
  static constexpr std::size_t maxTextBytes = std::size_t{1} << 20;
  // Deeper texts are damaged, so that no text can exhaust the stack.
  static constexpr std::size_t maxNesting = 512;

  // How the members of another version are taken in.
  enum class Merge {
    // Its members are added or replace those of the same name (loading at start-up).
    addOrReplace,
    // As addOrReplace, and members it lacks are removed (a version written while running).
    mirror,
  };

  PreferenceObject() = default;

  // The first JSON value of `text` when it is an object; whatever follows it is left to its
  // writer. Every number becomes a floating-point number, except an integer a double would
  // round or a number beyond a double (1e309), which is kept as written and written back so;
  // it reads as no number. None when the text is empty, damaged, longer than maxTextBytes,
  // nested deeper than maxNesting, or its first value is not an object.
  static std::optional<PreferenceObject> parse(std::string_view text);

  // One line: no whitespace between tokens, members in ascending byte order of their names,
  // ended by a line feed.
  std::string render() const;

  // The stored integer; a stored floating-point number truncates toward zero; an absent key,
  // a number outside the signed 64-bit range or a value of any other type gives `fallback`.
  std::int64_t intOr(std::string_view key, std::int64_t fallback) const;
  // The stored boolean; a value of any other type, or none, gives `fallback`.
  bool boolOr(std::string_view key, bool fallback) const;
  // A switch the user writes to turn something off: on when absent or true, off for any
  // other value (false, 0, "false", null, a list, an object).
  bool switchOn(std::string_view key) const;

  // Stores `value` as an integer; false when the key held that very integer already (a number
  // read from text is floating-point, so setting it as an integer is a change).
  bool setInt(std::string_view key, std::int64_t value);

  // The names of its members, in ascending byte order.
  std::vector<std::string> names() const;

  // Takes in `other`'s members, leaving alone every member whose name `pinned` gives true.
  void merge(PreferenceObject other, Merge how,
             const std::function<bool(const std::string& name)>& pinned);

 private:
  explicit PreferenceObject(nlohmann::json object) : object_(std::move(object)) {}

  nlohmann::json object_ = nlohmann::json::object();
};

}  // namespace kit
