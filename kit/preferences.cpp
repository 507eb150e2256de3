#include "kit/preferences.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

namespace kit {
namespace {

using nlohmann::json;

// Builds the first JSON value of a text, never throwing, with every number as a double, so that
// the store keeps numbers read back from the file in one type whoever wrote them.
class FirstValueReader {
 public:
  explicit FirstValueReader(json& out) : dom_(out, false) {}

  bool null() { return dom_.null(); }
  bool boolean(bool v) { return dom_.boolean(v); }
  bool number_integer(json::number_integer_t v) { return asDouble(v); }
  bool number_unsigned(json::number_unsigned_t v) { return asDouble(v); }
  bool number_float(json::number_float_t v, const json::string_t& text) {
    return dom_.number_float(v, text);
  }
  bool string(json::string_t& v) { return dom_.string(v); }
  bool binary(json::binary_t& v) { return dom_.binary(v); }
  bool start_object(std::size_t n) { return dom_.start_object(n); }
  bool key(json::string_t& k) { return dom_.key(k); }
  bool end_object() { return dom_.end_object(); }
  bool start_array(std::size_t n) { return dom_.start_array(n); }
  bool end_array() { return dom_.end_array(); }
  bool parse_error(std::size_t at, const std::string& token, const json::exception& e) {
    return dom_.parse_error(at, token, e);
  }

 private:
  template <typename Number>
  bool asDouble(Number v) {
    return dom_.number_float(static_cast<json::number_float_t>(v), {});
  }

  nlohmann::detail::json_sax_dom_parser<json> dom_;
};

void logFailure(const std::filesystem::path& file, const std::string& what) {
  const std::u8string name = file.u8string();
  std::fprintf(stderr, "preferences %s: %s\n", reinterpret_cast<const char*>(name.c_str()),
               what.c_str());
}

// Doubles in [-2^63, 2^63) truncate into a signed 64-bit integer; NaN and the rest do not.
std::int64_t truncatedOr(double v, std::int64_t fallback) {
  constexpr double limit = 9223372036854775808.0;
  if (!(v >= -limit && v < limit)) return fallback;
  return static_cast<std::int64_t>(v);
}

}  // namespace

Preferences::Preferences(std::filesystem::path file) : file_(std::move(file)) {
  load();
}

void Preferences::load() {
  std::error_code ec;
  if (!std::filesystem::exists(file_, ec) && !ec) {
    // A first run: nothing to read yet, but the folders are ready for the first save.
    if (auto err = createFolders(file_.parent_path())) logFailure(file_, "cannot load: " + *err);
    return;
  }
  std::ifstream in(file_, std::ios::binary);
  if (!in.is_open()) return logFailure(file_, "cannot load: the file cannot be opened");
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

  // Only the first value counts: whatever follows it is left to its writer.
  json first;
  FirstValueReader reader(first);
  const bool parsed = json::sax_parse(text, &reader, json::input_format_t::json, false);
  if (!parsed || !first.is_object()) {
    return logFailure(file_, "cannot load: the file is empty, damaged or not a JSON object");
  }
  std::unique_lock lock(mu_);
  for (auto& [name, value] : first.items()) values_[name] = std::move(value);
}

std::int64_t Preferences::intWithFallback(std::string_view key, std::int64_t fallback) const {
  std::shared_lock lock(mu_);
  const auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_number_float()) return truncatedOr(it->get<double>(), fallback);
  return fallback;
}

void Preferences::setInt(std::string_view key, std::int64_t value) {
  {
    std::unique_lock lock(mu_);
    const auto it = values_.find(key);
    // A number read from the file is a double: setting it as an integer is a change.
    if (it != values_.end() && it->type() == json::value_t::number_integer &&
        it->get<std::int64_t>() == value) {
      return;
    }
    values_[std::string(key)] = value;
  }
  save();
}

bool Preferences::save() const {
  std::lock_guard saving(saveMu_);
  std::string text;
  {
    std::shared_lock lock(mu_);
    // Compact, members in byte order of their names (the object's map order).
    text = values_.dump(-1, ' ', false, json::error_handler_t::replace);
  }
  text += '\n';
  auto err = createFolders(file_.parent_path());
  if (!err) err = rewriteFile(file_, text);
  if (err) logFailure(file_, "cannot save: " + *err);
  return !err;
}

}  // namespace kit
