#include "kit/preferences.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

#include "kit/files.h"

namespace kit {
namespace {

using nlohmann::json;

// Whole numbers up to 2^53 in magnitude are exact in a double.
constexpr std::int64_t exactIntegerLimit = std::int64_t{1} << 53;
// Deeper files are taken as damaged, so that no file can exhaust the stack.
constexpr int maxNesting = 512;
// An integer token too large for 64 bits, kept as its digits in a binary value (which JSON text
// never yields) so that it is written back as it was written.
constexpr std::uint64_t integerTokenSubtype = 'N';

bool isIntegerToken(const std::string& text) {
  const std::size_t digits = text.starts_with('-') ? 1 : 0;
  return text.size() > digits && text.find_first_not_of("0123456789", digits) == std::string::npos;
}

// Builds the first JSON value of a text, never throwing. Numbers become doubles, as the store
// keeps every number read back from the file; an integer a double could round is kept exact.
class FirstValueReader {
 public:
  explicit FirstValueReader(json& out) : dom_(out, false) {}

  bool null() { return dom_.null(); }
  bool boolean(bool v) { return dom_.boolean(v); }
  bool number_integer(json::number_integer_t v) {
    if (v > exactIntegerLimit || v < -exactIntegerLimit) return dom_.number_integer(v);
    return asDouble(v);
  }
  bool number_unsigned(json::number_unsigned_t v) {
    if (v > static_cast<std::uint64_t>(exactIntegerLimit)) return dom_.number_unsigned(v);
    return asDouble(v);
  }
  bool number_float(json::number_float_t v, const json::string_t& text) {
    if (!isIntegerToken(text)) return dom_.number_float(v, text);
    json::binary_t digits(std::vector<std::uint8_t>(text.begin(), text.end()), integerTokenSubtype);
    return dom_.binary(digits);
  }
  bool string(json::string_t& v) { return dom_.string(v); }
  bool binary(json::binary_t& v) { return dom_.binary(v); }
  bool start_object(std::size_t n) { return ++depth_ <= maxNesting && dom_.start_object(n); }
  bool key(json::string_t& k) { return dom_.key(k); }
  bool end_object() {
    --depth_;
    return dom_.end_object();
  }
  bool start_array(std::size_t n) { return ++depth_ <= maxNesting && dom_.start_array(n); }
  bool end_array() {
    --depth_;
    return dom_.end_array();
  }
  bool parse_error(std::size_t at, const std::string& token, const json::exception& e) {
    return dom_.parse_error(at, token, e);
  }

 private:
  template <typename Number>
  bool asDouble(Number v) {
    return dom_.number_float(static_cast<json::number_float_t>(v), {});
  }

  nlohmann::detail::json_sax_dom_parser<json> dom_;
  int depth_ = 0;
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
// by what loading accepts.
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

Preferences::Preferences(std::filesystem::path file, std::unique_ptr<TaskTimer> timer)
    : file_(std::move(file)), timer_(std::move(timer)) {
  load();
}

Preferences::~Preferences() {
  // Both threads use every member: stop them before any goes. The timer's thread reads timer_
  // itself, so it is stopped in place rather than reset.
  watch_.reset();
  timer_->stop();
}

void Preferences::load() {
  removeLeftoverTemps(file_);
  const FileRead read = readRegularFile(file_);
  if (std::holds_alternative<FileMissing>(read)) {
    // A first run: nothing to read yet, but the folders are ready for the first save.
    if (auto err = createFolders(file_.parent_path())) logFailure(file_, "cannot load: " + *err);
  } else if (const auto* unreadable = std::get_if<FileUnreadable>(&read)) {
    logFailure(file_, "cannot load: " + unreadable->reason);
  } else if (!merge(std::get<std::string>(read))) {
    logFailure(file_, "cannot load: the file is empty, damaged or not a JSON object");
  }
}

bool Preferences::merge(const std::string& text) {
  // Only the first value counts: whatever follows it is left to its writer.
  json first;
  FirstValueReader reader(first);
  const bool parsed = json::sax_parse(text, &reader, json::input_format_t::json, false);
  if (!parsed || !first.is_object()) return false;
  MutexLock lock(mu_);
  for (auto& [name, value] : first.items()) values_[name] = std::move(value);
  return true;
}

std::int64_t Preferences::intWithFallback(std::string_view key, std::int64_t fallback) const {
  ReaderLock lock(mu_);
  const auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  if (it->is_number_unsigned()) {
    const auto v = it->get<std::uint64_t>();
    return v <= static_cast<std::uint64_t>(INT64_MAX) ? static_cast<std::int64_t>(v) : fallback;
  }
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_number_float()) return truncatedOr(it->get<double>(), fallback);
  return fallback;
}

void Preferences::setInt(std::string_view key, std::int64_t value) {
  {
    MutexLock lock(mu_);
    const auto it = values_.find(key);
    // A number read from the file is a double: setting it as an integer is a change.
    if (it != values_.end() && it->type() == json::value_t::number_integer &&
        it->get<std::int64_t>() == value) {
      return;
    }
    values_[std::string(key)] = value;
  }
  requestWrite();
}

void Preferences::requestWrite() {
  MutexLock lock(writeMu_);
  if (gathering_) return;  // the write at the end of the period carries this change
  if (lastWriteEnd_ && timer_->now() < *lastWriteEnd_ + gatherPeriod) {
    gathering_ = true;
    timer_->runAt(*lastWriteEnd_ + gatherPeriod, [this] { writeGathered(); });
    return;
  }
  writeLocked();
}

void Preferences::writeGathered() {
  MutexLock lock(writeMu_);
  if (gathering_) writeLocked();  // unless another write carried the changes already
}

bool Preferences::save() {
  MutexLock lock(writeMu_);
  return writeLocked();
}

bool Preferences::writeLocked() {
  gathering_ = false;  // this write carries every change so far
  std::string text;
  {
    ReaderLock lock(mu_);
    appendCompact(values_, text);
  }
  text += '\n';
  auto err = createFolders(file_.parent_path());
  if (!err) err = replaceFile(file_, text);
  lastWriteEnd_ = timer_->now();
  if (err) {
    logFailure(file_, "cannot save: " + *err);
    return false;
  }
  lastWritten_ = std::move(text);
  return true;
}

void Preferences::watch(std::function<void(Job)> post) {
  FolderWatch::Handlers handlers{
      .changed =
          [this, post = std::move(post)] {
            // One reload at a time is enough: it reads whatever the file holds by then.
            if (!reloadQueued_.exchange(true)) post([this] { reload(); });
          },
      .recreate = [this] { return createFolders(file_.parent_path()); },
      .failed = [this](const std::string& why) { logFailure(file_, "cannot watch: " + why); },
  };
  watch_ = std::make_unique<FolderWatch>(file_.parent_path(), std::move(handlers));
}

void Preferences::reload() {
  reloadQueued_ = false;
  MutexLock lock(writeMu_);
  const FileRead read = readRegularFile(file_);
  // A removed file comes back with the next write.
  if (std::holds_alternative<FileMissing>(read)) return;
  if (const auto* unreadable = std::get_if<FileUnreadable>(&read)) {
    return logFailure(file_, "cannot load: " + unreadable->reason);
  }
  const auto& text = std::get<std::string>(read);
  if (text == lastWritten_) return;  // the store's own write, or nothing new
  if (!merge(text))
    logFailure(file_, "cannot load: the file is empty, damaged or not a JSON object");
  writeLocked();
}

}  // namespace kit
