#include "kit/core/preference_codec.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

namespace kit {
namespace {

using nlohmann::json;

// Whole numbers up to 2^53 in magnitude are exact in a double.
constexpr std::int64_t exactIntegerLimit = std::int64_t{1} << 53;
// An integer token too large for 64 bits, kept as its digits in a binary value (which JSON text
// never yields) so that it is written back as it was written.
constexpr std::uint64_t integerTokenSubtype = 'N';

bool isIntegerToken(const std::string& text) {
  const std::size_t digits = text.starts_with('-') ? 1 : 0;
  return text.size() > digits && text.find_first_not_of("0123456789", digits) == std::string::npos;
}

// A number token kept as its text, for a value the store cannot hold exactly.
json keptAsWritten(std::string_view token) {
  return json::binary(std::vector<std::uint8_t>(token.begin(), token.end()), integerTokenSubtype);
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// JSON's number grammar, which strtod is more lenient than.
bool isJsonNumber(std::string_view t) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < t.size() && isDigit(t[i])) ++i;
    return i > from;
  };
  const auto take = [&](std::string_view chars) {
    const bool taken = i < t.size() && chars.find(t[i]) != std::string_view::npos;
    if (taken) ++i;
    return taken;
  };
  take("-");
  if (!take("0") && !digits()) return false;
  if (take(".") && !digits()) return false;
  if (take("eE")) {
    take("+-");
    if (!digits()) return false;
  }
  return i == t.size();
}

bool beyondADouble(std::string_view token) {
  return isJsonNumber(token) && std::isinf(std::strtod(std::string(token).c_str(), nullptr));
}

// Numbers a double cannot hold (1e309), by their place among the text's numbers, each with
// its token. The parser gives up at such a number, so `text` gets "0" in its place, and the
// reader puts the token back: the file stays readable and the number is written back as it
// was written. Strings are skipped; the places are right for valid JSON, and a text that is
// not stays damaged, as a valid number only replaces a valid number.
std::map<std::size_t, std::string> takeOutNumbersBeyondADouble(std::string& text) {
  std::map<std::size_t, std::string> taken;
  std::size_t number = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\') ++i;
      }
      ++i;
    } else if (text[i] == '-' || isDigit(text[i])) {
      const std::size_t end = std::min(text.find_first_not_of("0123456789+-.eE", i), text.size());
      const std::string_view token = std::string_view(text).substr(i, end - i);
      if (beyondADouble(token)) {
        taken.emplace(number, token);
        text.replace(i, end - i, "0");
        i += 1;
      } else {
        i = end;
      }
      ++number;
    } else {
      ++i;
    }
  }
  return taken;
}

// Builds the first JSON value of a text from the parser's events. Numbers become doubles, as
// the store keeps every number read back from text; an integer a double could round is kept
// exact. Nesting deeper than the bound stops the parse.
class FirstValueReader final : public nlohmann::json_sax<json> {
 public:
  // `takenOut`: the numbers the text holds "0" for, by their place among its numbers.
  FirstValueReader(json& out, const std::map<std::size_t, std::string>& takenOut)
      : root_(out), takenOut_(takenOut) {}

  bool null() override { return put(nullptr) != nullptr; }
  bool boolean(bool v) override { return put(v) != nullptr; }
  bool number_integer(number_integer_t v) override {
    if (const std::string* token = nextNumberTakenOut()) return put(keptAsWritten(*token));
    if (v > exactIntegerLimit || v < -exactIntegerLimit) return put(v) != nullptr;
    return put(static_cast<double>(v)) != nullptr;
  }
  bool number_unsigned(number_unsigned_t v) override {
    if (const std::string* token = nextNumberTakenOut()) return put(keptAsWritten(*token));
    if (v > static_cast<std::uint64_t>(exactIntegerLimit)) return put(v) != nullptr;
    return put(static_cast<double>(v)) != nullptr;
  }
  bool number_float(number_float_t v, const string_t& text) override {
    if (const std::string* token = nextNumberTakenOut()) return put(keptAsWritten(*token));
    if (!isIntegerToken(text)) return put(v) != nullptr;
    return put(keptAsWritten(text)) != nullptr;
  }
  bool string(string_t& v) override { return put(std::move(v)) != nullptr; }
  bool binary(binary_t&) override { return false; }  // JSON text never yields one
  bool start_object(std::size_t) override { return open(json::object()); }
  bool key(string_t& k) override {
    key_ = std::move(k);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(json::array()); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const json::exception&) override {
    return false;
  }

 private:
  // Places `v` in the innermost open container, or as the root; where it went.
  json* put(json v) {
    if (open_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    json& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(v));
      return &parent.back();
    }
    json& member = parent[key_];
    member = std::move(v);
    return &member;
  }
  // Only the open containers are held by address: a container is filled only while it is the
  // innermost, so no address held here moves.
  bool open(json container) {
    if (open_.size() >= PreferenceObject::maxNesting) return false;
    open_.push_back(put(std::move(container)));
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }
  // The token of the number now read when it was taken out of the text, else null.
  const std::string* nextNumberTakenOut() {
    const auto it = takenOut_.find(numbersRead_++);
    return it == takenOut_.end() ? nullptr : &it->second;
  }

  json& root_;
  const std::map<std::size_t, std::string>& takenOut_;
  std::size_t numbersRead_ = 0;
  std::vector<json*> open_;
  std::string key_;
};

// A whole number as an integer, anything else in the shortest form that reads back the same.
void appendNumber(double v, std::string& out) {
  char text[32];
  const auto end = std::trunc(v) == v && std::abs(v) <= static_cast<double>(exactIntegerLimit)
                       ? std::to_chars(text, text + sizeof text, static_cast<std::int64_t>(v)).ptr
                       : std::to_chars(text, text + sizeof text, v).ptr;
  out.append(text, end);
}

// Compact, members in byte order of their names (the object's map order). Nesting is bounded
// by what parsing accepts.
void appendCompact(const json& v, std::string& out) {
  switch (v.type()) {
    case json::value_t::object: {
      out += '{';
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (it != v.begin()) out += ',';
        out += json(it.key()).dump(-1, ' ', false, json::error_handler_t::replace);
        out += ':';
        appendCompact(it.value(), out);
      }
      out += '}';
      return;
    }
    case json::value_t::array: {
      out += '[';
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (it != v.begin()) out += ',';
        appendCompact(*it, out);
      }
      out += ']';
      return;
    }
    case json::value_t::number_float:
      return appendNumber(v.get<double>(), out);
    case json::value_t::binary:
      out.append(v.get_binary().begin(), v.get_binary().end());
      return;
    default:
      out += v.dump(-1, ' ', false, json::error_handler_t::replace);
  }
}

// Doubles in [-2^63, 2^63) truncate into a signed 64-bit integer; NaN and the rest do not.
std::int64_t truncatedOr(double v, std::int64_t fallback) {
  constexpr double limit = 9223372036854775808.0;
  if (!(v >= -limit && v < limit)) return fallback;
  return static_cast<std::int64_t>(v);
}

}  // namespace

std::optional<PreferenceObject> PreferenceObject::parse(std::string_view text) {
  if (text.size() > maxTextBytes) return std::nullopt;
  std::string parsable(text);
  const auto takenOut = takeOutNumbersBeyondADouble(parsable);
  json first;
  FirstValueReader reader(first, takenOut);
  const bool parsed =
      json::sax_parse(parsable.begin(), parsable.end(), &reader, json::input_format_t::json, false);
  if (!parsed || !first.is_object()) return std::nullopt;
  return PreferenceObject(std::move(first));
}

std::string PreferenceObject::render() const {
  std::string text;
  appendCompact(object_, text);
  text += '\n';
  return text;
}

std::int64_t PreferenceObject::intOr(std::string_view key, std::int64_t fallback) const {
  const auto it = object_.find(key);
  if (it == object_.end()) return fallback;
  if (it->is_number_unsigned()) {
    const auto v = it->get<std::uint64_t>();
    return v <= static_cast<std::uint64_t>(INT64_MAX) ? static_cast<std::int64_t>(v) : fallback;
  }
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_number_float()) return truncatedOr(it->get<double>(), fallback);
  return fallback;
}

bool PreferenceObject::boolOr(std::string_view key, bool fallback) const {
  const auto it = object_.find(key);
  return it != object_.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

bool PreferenceObject::switchOn(std::string_view key) const {
  const auto it = object_.find(key);
  return it == object_.end() || (it->is_boolean() && it->get<bool>());
}

std::vector<std::string> PreferenceObject::names() const {
  std::vector<std::string> names;
  for (const auto& member : object_.items()) names.push_back(member.key());
  return names;
}

bool PreferenceObject::setInt(std::string_view key, std::int64_t value) {
  const auto it = object_.find(key);
  if (it != object_.end() && it->type() == json::value_t::number_integer &&
      it->get<std::int64_t>() == value) {
    return false;
  }
  object_[std::string(key)] = value;
  return true;
}

void PreferenceObject::merge(PreferenceObject other, Merge how,
                             const std::function<bool(const std::string& name)>& pinned) {
  if (how == Merge::mirror) {
    for (auto it = object_.begin(); it != object_.end();) {
      const bool gone = !other.object_.contains(it.key()) && !pinned(it.key());
      it = gone ? object_.erase(it) : std::next(it);
    }
  }
  for (auto& [name, value] : other.object_.items()) {
    if (!pinned(name)) object_[name] = std::move(value);
  }
}

}  // namespace kit
