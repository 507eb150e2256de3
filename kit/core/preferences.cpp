#include "kit/core/preferences.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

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

// The file's first JSON value when it is an object; whatever follows it is left to its writer.
std::optional<json> firstObject(const FileContent& content) {
  if (!content.whole) return std::nullopt;
  json first;
  FirstValueReader reader(first);
  const bool parsed = json::sax_parse(content.bytes, &reader, json::input_format_t::json, false);
  if (!parsed || !first.is_object()) return std::nullopt;
  return first;
}

std::string damage(const FileContent& content) {
  if (!content.whole) {
    return "the file is larger than " + std::to_string(Preferences::maxFileBytes >> 20) + " MiB";
  }
  return "the file is empty, damaged or not a JSON object";
}

// Whether a writer may still be at work on the file: it changed moments ago.
bool writtenMomentsAgo(const FileContent& content) {
  const auto age = std::chrono::system_clock::now() - content.stamp.modified;
  return age >= std::chrono::seconds(0) && age < Preferences::settlePeriod;
}

std::filesystem::path damagedCopyOf(const std::filesystem::path& file) {
  std::filesystem::path copy = file;
  copy += ".damaged";
  return copy;
}

// Bytes the store could not take are about to be replaced: they go beside the file first, so
// that one typo never costs the rest of a hand-edited file. `found` is what was read of them.
std::optional<std::string> keepDamaged(const std::filesystem::path& source,
                                       const std::filesystem::path& copy,
                                       const FileContent* found) {
  auto err = linkAs(source, copy);
  if (err && found && found->whole) err = replaceFile(copy, found->bytes, found->permissions);
  if (err) return "cannot keep the damaged file as " + copy.filename().string() + ": " + *err;
  return std::nullopt;
}

// The file at `path` is still the version that was read (no file, for none).
bool stillAsRead(const std::filesystem::path& path, const FileContent* read) {
  const FileRead now = readRegularFile(path, Preferences::maxFileBytes);
  if (!read) return std::holds_alternative<FileMissing>(now);
  const auto* content = std::get_if<FileContent>(&now);
  return content && content->stamp == read->stamp && content->bytes == read->bytes;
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
  const FileRead read = readRegularFile(file_, maxFileBytes);
  if (std::holds_alternative<FileMissing>(read)) {
    // A first run: nothing to read yet, but the folders are ready for the first save.
    if (auto err = createFolders(file_.parent_path())) logFailure(file_, "cannot load: " + *err);
  } else if (std::holds_alternative<FileBusy>(read)) {
    logFailure(file_, "cannot load: another program has the file open for writing");
  } else if (const auto* unreadable = std::get_if<FileUnreadable>(&read)) {
    logFailure(file_, "cannot load: " + unreadable->reason);
  } else {
    const auto& found = std::get<FileContent>(read);
    MutexLock lock(writeMu_);
    known_ = Version{found.stamp, found.bytes};
    if (auto object = firstObject(found)) {
      mergeOutside(std::move(*object));
    } else {
      logFailure(file_, "cannot load: " + damage(found));
    }
  }
}

void Preferences::mergeOutside(json object) {
  MutexLock lock(mu_);
  for (auto& [name, value] : object.items()) {
    if (!unsaved_.contains(name)) values_[name] = std::move(value);
  }
}

Preferences::Composed Preferences::compose() const {
  ReaderLock lock(mu_);
  Composed composed;
  composed.change = changes_;
  appendCompact(values_, composed.text);
  composed.text += '\n';
  return composed;
}

void Preferences::markWritten(std::uint64_t change) {
  MutexLock lock(mu_);
  std::erase_if(unsaved_, [change](const auto& entry) { return entry.second <= change; });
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

bool Preferences::boolWithFallback(std::string_view key, bool fallback) const {
  ReaderLock lock(mu_);
  const auto it = values_.find(key);
  return it != values_.end() && it->is_boolean() ? it->get<bool>() : fallback;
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
    unsaved_[std::string(key)] = ++changes_;
  }
  requestWrite();
}

void Preferences::requestWrite() {
  MutexLock lock(writeMu_);
  if (gathering_) return;  // the write at the end of the period carries this change
  if (lastWriteEnd_ && timer_->now() < *lastWriteEnd_ + gatherPeriod) {
    gathering_ = true;
    gatherDue_ = *lastWriteEnd_ + gatherPeriod;
    return armTimer();
  }
  write(WriteKind::always);
}

bool Preferences::save() {
  MutexLock lock(writeMu_);
  return write(WriteKind::always);
}

bool Preferences::write(WriteKind kind) {
  if (kind == WriteKind::always) gathering_ = false;  // this write carries every change so far
  // Another writer may replace the file while this one runs: each time, its content is merged
  // and the write made again, a few times at most.
  constexpr int attempts = 3;
  for (int i = 0; i < attempts; ++i) {
    const Outcome outcome = attempt(kind);
    if (outcome == Outcome::fileChanged) continue;
    if (outcome == Outcome::replacedNewer) {
      kind = WriteKind::always;  // the file is the store's own now, but lacks what was merged
      continue;
    }
    if (outcome != Outcome::unchanged && outcome != Outcome::deferred) {
      lastWriteEnd_ = timer_->now();
    }
    return outcome == Outcome::written || outcome == Outcome::unchanged;
  }
  lastWriteEnd_ = timer_->now();
  fail("the file kept changing while it was written; its next change tries again");
  return false;
}

Preferences::Outcome Preferences::attempt(WriteKind kind) {
  if (auto err = createFolders(file_.parent_path())) return fail(*err);
  const auto target = writeTarget(file_);
  if (const auto* err = std::get_if<std::string>(&target)) return fail(*err);
  const WriteTarget& to = std::get<WriteTarget>(target);
  const FileRead read = readRegularFile(to.path, maxFileBytes);
  if (std::holds_alternative<FileMissing>(read)) return writeMissing(to, kind);
  if (std::holds_alternative<FileBusy>(read)) {
    if (kind == WriteKind::back) return reloadLater();
    return fail("another program has the file open for writing");
  }
  if (const auto* unreadable = std::get_if<FileUnreadable>(&read)) {
    return fail(unreadable->reason + "; a file that cannot be read is left alone");
  }
  return writeOver(to, std::get<FileContent>(read), kind);
}

Preferences::Outcome Preferences::writeMissing(const WriteTarget& to, WriteKind kind) {
  known_.reset();
  if (kind == WriteKind::back) return Outcome::unchanged;  // it comes back with the next write
  if (to.viaLink) return fail("the symbolic link leads to no file; it is left alone");
  return replace(to.path, nullptr, 0, compose());
}

Preferences::Outcome Preferences::writeOver(const WriteTarget& to, const FileContent& found,
                                            WriteKind kind) {
  const Version seen{found.stamp, found.bytes};
  const bool changed = known_ != seen;
  if (kind == WriteKind::back && !changed) return Outcome::unchanged;
  // A writer may still be at work on the file, in place or with its next rename: its last word
  // is read once it has left the file alone for a moment.
  if (kind == WriteKind::back && writtenMomentsAgo(found)) return reloadLater();
  std::optional<json> object = firstObject(found);
  known_ = seen;
  if (!object && to.viaLink) {
    return fail("the symbolic link leads to a file that is not a preference file (" +
                damage(found) + "); it is left alone");
  }
  if (changed && !object) {
    logFailure(file_, "cannot load: " + damage(found));
  } else if (changed) {
    mergeOutside(std::move(*object));
  }
  if (auto err = checkWritable(to.path)) return fail(*err + "; the file is left alone");
  const Composed composed = compose();
  if (kind == WriteKind::back && object && found.bytes == composed.text) return Outcome::unchanged;
  if (!object && !found.bytes.empty()) {
    if (auto err = keepDamaged(to.path, damagedCopyOf(to.path), &found)) return fail(*err);
  }
  return replace(to.path, &found, found.permissions, composed);
}

Preferences::Outcome Preferences::replace(const std::filesystem::path& path,
                                          const FileContent* expected, std::uint32_t permissions,
                                          const Composed& composed) {
  auto staged = StagedFile::create(path, composed.text, permissions);
  if (const auto* err = std::get_if<std::string>(&staged)) return fail(*err);
  StagedFile& file = std::get<StagedFile>(staged);
  // The last moment to notice a writer that came in between; the staged file goes again.
  if (!stillAsRead(path, expected)) return Outcome::fileChanged;
  if (auto err = file.commit()) return fail(*err);
  known_ = Version{file.stamp(), composed.text};
  markWritten(composed.change);
  const auto replaced = file.replaced();
  if (!replaced || stillAsRead(*replaced, expected)) return Outcome::written;
  // A writer came in between the last look and the swap: its file is taken as a change.
  takeReplaced(*replaced);
  return Outcome::replacedNewer;
}

void Preferences::takeReplaced(const std::filesystem::path& replaced) {
  const FileRead read = readRegularFile(replaced, maxFileBytes);
  const auto* found = std::get_if<FileContent>(&read);
  std::optional<json> object = found ? firstObject(*found) : std::nullopt;
  if (object) return mergeOutside(std::move(*object));
  if (auto err = keepDamaged(replaced, damagedCopyOf(file_), found)) logFailure(file_, *err);
}

Preferences::Outcome Preferences::fail(const std::string& why) {
  logFailure(file_, "cannot save: " + why);
  return Outcome::failed;
}

void Preferences::watch(std::function<void(Job)> post) {
  post_ = std::move(post);
  FolderWatch::Handlers handlers{
      .changed = [this] { requestReload(); },
      .ignores = [this](const std::filesystem::path& name) { return isTempNameFor(file_, name); },
      .recreate = [this] { return createFolders(file_.parent_path()); },
      .failed = [this](const std::string& why) { logFailure(file_, "cannot watch: " + why); },
  };
  watch_ = std::make_unique<FolderWatch>(file_.parent_path(), std::move(handlers));
}

void Preferences::requestReload() {
  // One reload at a time is enough: it reads whatever the file holds by then.
  if (!reloadQueued_.exchange(true)) post_([this] { reload(); });
}

void Preferences::reload() {
  reloadQueued_ = false;
  MutexLock lock(writeMu_);
  write(WriteKind::back);
}

Preferences::Outcome Preferences::reloadLater() {
  reloadDue_ = timer_->now() + settlePeriod;
  armTimer();
  return Outcome::deferred;
}

void Preferences::armTimer() {
  // One timer serves both: the later time is right for each, as neither may come early.
  std::optional<MonoClock::time_point> due = reloadDue_;
  if (gathering_ && (!due || *due < gatherDue_)) due = gatherDue_;
  if (due) timer_->runAt(*due, [this] { onTimer(); });
}

void Preferences::onTimer() {
  bool reloadNow = false;
  {
    MutexLock lock(writeMu_);
    reloadNow = reloadDue_.has_value();
    reloadDue_.reset();
    if (gathering_) write(WriteKind::always);  // unless another write carried the changes
  }
  if (reloadNow) requestReload();
}

}  // namespace kit
