#include "kit/core/preferences.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "kit/core/files.h"
#include "kit/core/folder_watch.h"
#include "kit/core/mutex.h"
#include "kit/core/preference_codec.h"
#include "kit/core/task_timer.h"

namespace kit {
namespace {

constexpr std::size_t maxFileBytes = PreferenceObject::maxTextBytes;

void logFailure(const std::filesystem::path& file, const std::string& what) {
  const std::u8string name = file.u8string();
  std::fprintf(stderr, "preferences %s: %s\n", reinterpret_cast<const char*>(name.c_str()),
               what.c_str());
}

// Says why `read`, a busy or unreadable file, gave nothing to load; nothing for a missing one.
void logUnreadable(const std::filesystem::path& file, const FileRead& read) {
  if (std::holds_alternative<FileBusy>(read)) {
    logFailure(file, "cannot load: another program has the file open for writing");
  } else if (const auto* unreadable = std::get_if<FileUnreadable>(&read)) {
    logFailure(file, "cannot load: " + unreadable->reason);
  }
}

// The file's first JSON value when it is an object.
std::optional<PreferenceObject> objectIn(const FileContent& content) {
  if (!content.whole) return std::nullopt;
  return PreferenceObject::parse(content.bytes);
}

std::string damage(const FileContent& content) {
  if (!content.whole) {
    return "the file is larger than " + std::to_string(maxFileBytes >> 20) + " MiB";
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
  const FileRead now = readRegularFile(path, maxFileBytes);
  if (!read) return std::holds_alternative<FileMissing>(now);
  const auto* content = std::get_if<FileContent>(&now);
  return content && content->stamp == read->stamp && content->bytes == read->bytes;
}

using Unsaved = std::map<std::string, std::uint64_t, std::less<>>;

// Whether a name is among `unsaved`, asked while the caller holds what guards it.
auto isAmong(const Unsaved& unsaved) {
  return [&unsaved](const std::string& name) { return unsaved.contains(name); };
}

// The right to touch the file, and the store's record of it, held by one thread at a time.
// It is no lock: a thread takes it only after claiming it as free under the state lock, so
// no thread ever waits for it, while the file's slow calls run with no lock held.
class CAPABILITY("file writer") WriterRole {
 public:
  void take() ACQUIRE() {}
  void giveBack() RELEASE() {}
};

}  // namespace

class Preferences::Store {
 public:
  Store(std::filesystem::path file, std::unique_ptr<TaskTimer> timer);
  // Both threads use every member: they are stopped before any goes. The timer's thread reads
  // timer_ itself, so it is stopped in place rather than reset.
  ~Store() {
    watch_.reset();
    timer_->stop();
  }

  std::int64_t intWithFallback(std::string_view key, std::int64_t fallback) const
      EXCLUDES(valuesMu_) {
    ReaderLock lock(valuesMu_);
    return values_.intOr(key, fallback);
  }
  bool boolWithFallback(std::string_view key, bool fallback) const EXCLUDES(valuesMu_) {
    ReaderLock lock(valuesMu_);
    return values_.boolOr(key, fallback);
  }
  bool switchOn(std::string_view key) const EXCLUDES(valuesMu_) {
    ReaderLock lock(valuesMu_);
    return values_.switchOn(key);
  }
  void setInt(std::string_view key, std::int64_t value) EXCLUDES(valuesMu_, stateMu_);
  bool save() EXCLUDES(stateMu_);
  void watch(std::function<void(Job)> post);
  const std::filesystem::path& file() const { return file_; }

 private:
  // A write carries the whole store (`always`), or, after a reload, only what the file lacks.
  enum class WriteKind { always, back };
  enum class Outcome { written, unchanged, failed, fileChanged, replacedNewer, deferred };
  // The file as the store last read or wrote it.
  struct Version {
    FileStamp stamp;
    std::string bytes;
    bool operator==(const Version&) const = default;
  };
  struct Composed {
    std::string text;
    std::uint64_t change = 0;  // the last change the text carries
  };

  void load();
  void takeOutside(PreferenceObject object, PreferenceObject::Merge how) EXCLUDES(valuesMu_);
  Composed compose() const EXCLUDES(valuesMu_);
  void markWritten(std::uint64_t change) EXCLUDES(valuesMu_);
  void markAllUnwritten() EXCLUDES(valuesMu_);

  void requestWrite() EXCLUDES(stateMu_);
  // Writes as the file's one writer, then gives the role back and hands on what came in
  // meanwhile.
  Outcome writeAsWriter(WriteKind kind) RELEASE(role_) EXCLUDES(stateMu_, valuesMu_);
  Outcome write(WriteKind kind) REQUIRES(role_) EXCLUDES(stateMu_, valuesMu_);
  Outcome attempt(WriteKind kind) REQUIRES(role_) EXCLUDES(stateMu_, valuesMu_);
  Outcome writeMissing(const WriteTarget& to, WriteKind kind) REQUIRES(role_);
  Outcome writeOver(const WriteTarget& to, const FileContent& found, WriteKind kind) REQUIRES(role_)
      EXCLUDES(stateMu_, valuesMu_);
  // `expected`: the file as read, or none when there was no file.
  Outcome replace(const std::filesystem::path& path, const FileContent* expected,
                  std::uint32_t permissions, const Composed& composed) REQUIRES(role_)
      EXCLUDES(valuesMu_);
  void takeReplaced(const std::filesystem::path& replaced) EXCLUDES(valuesMu_);
  Outcome fail(const std::string& why);

  void reload() EXCLUDES(stateMu_);
  void requestReload();
  Outcome reloadLater() EXCLUDES(stateMu_);
  void deferReload() REQUIRES(stateMu_);
  void armTimer() REQUIRES(stateMu_);
  void onTimer() EXCLUDES(stateMu_);

  std::filesystem::path file_;

  mutable SharedMutex valuesMu_;
  PreferenceObject values_ GUARDED_BY(valuesMu_);
  // Keys set here and not yet written, with the number of their last change: an outside
  // version that the store had not seen yet never replaces or removes them.
  Unsaved unsaved_ GUARDED_BY(valuesMu_);
  std::uint64_t changes_ GUARDED_BY(valuesMu_) = 0;

  // Who writes and when. Held only for moments, never across a call on the file, and never
  // together with valuesMu_.
  Mutex stateMu_;
  CondVar writerDone_{stateMu_};
  bool writing_ GUARDED_BY(stateMu_) = false;  // a thread holds role_
  std::unique_ptr<TaskTimer> timer_;
  std::optional<MonoClock::time_point> lastWriteEnd_ GUARDED_BY(stateMu_);
  bool gathering_ GUARDED_BY(stateMu_) = false;  // changes wait for the timer's write
  MonoClock::time_point gatherDue_ GUARDED_BY(stateMu_);
  std::optional<MonoClock::time_point> reloadDue_ GUARDED_BY(stateMu_);

  WriterRole role_;
  // So that the store's own write, and a file nobody changed, are not taken for changes.
  std::optional<Version> known_ GUARDED_BY(role_);

  std::function<void(Job)> post_;  // set once by watch(), before any reload
  std::atomic<bool> reloadQueued_{false};
  std::unique_ptr<FolderWatch> watch_;  // last: stopped first on destruction
};

Preferences::Store::Store(std::filesystem::path file, std::unique_ptr<TaskTimer> timer)
    : file_(std::move(file)), timer_(std::move(timer)) {
  load();
}

void Preferences::Store::load() {
  removeLeftoverTemps(file_);
  const FileRead read = readRegularFile(file_, maxFileBytes);
  if (std::holds_alternative<FileMissing>(read)) {
    // A first run: nothing to read yet, but the folders are ready for the first save.
    if (auto err = createFolders(file_.parent_path())) logFailure(file_, "cannot load: " + *err);
  } else if (const auto* found = std::get_if<FileContent>(&read)) {
    role_.take();
    known_ = Version{found->stamp, found->bytes};
    role_.giveBack();
    if (auto object = objectIn(*found)) {
      takeOutside(std::move(*object), PreferenceObject::Merge::addOrReplace);
    } else {
      logFailure(file_, "cannot load: " + damage(*found));
    }
  } else {
    logUnreadable(file_, read);
  }
}

void Preferences::Store::takeOutside(PreferenceObject object, PreferenceObject::Merge how) {
  MutexLock lock(valuesMu_);
  values_.merge(std::move(object), how, isAmong(unsaved_));
}

Preferences::Store::Composed Preferences::Store::compose() const {
  ReaderLock lock(valuesMu_);
  return Composed{values_.render(), changes_};
}

void Preferences::Store::markWritten(std::uint64_t change) {
  MutexLock lock(valuesMu_);
  std::erase_if(unsaved_, [change](const auto& entry) { return entry.second <= change; });
}

// The file is gone: what the store holds is on disk no more, so a version another writer puts
// there before the store writes again adds to it and removes nothing.
void Preferences::Store::markAllUnwritten() {
  MutexLock lock(valuesMu_);
  const std::uint64_t change = ++changes_;
  for (std::string& name : values_.names()) unsaved_[std::move(name)] = change;
}

void Preferences::Store::setInt(std::string_view key, std::int64_t value) {
  {
    MutexLock lock(valuesMu_);
    if (!values_.setInt(key, value)) return;
    unsaved_[std::string(key)] = ++changes_;
  }
  requestWrite();
}

void Preferences::Store::requestWrite() {
  {
    MutexLock lock(stateMu_);
    if (gathering_) return;  // the write at the end of the period carries this change
    const auto now = timer_->now();
    // While another thread writes, its content may already be composed: the change waits for
    // the timer, which that writer arms again as it ends.
    if (writing_ || (lastWriteEnd_ && now < *lastWriteEnd_ + gatherPeriod)) {
      gathering_ = true;
      gatherDue_ = lastWriteEnd_ && !writing_ ? *lastWriteEnd_ + gatherPeriod : now + gatherPeriod;
      return armTimer();
    }
    writing_ = true;
  }
  role_.take();
  writeAsWriter(WriteKind::always);
}

bool Preferences::Store::save() {
  {
    MutexLock lock(stateMu_);
    // Only a write that starts after every change so far carries them all.
    while (writing_) writerDone_.wait();
    writing_ = true;
    gathering_ = false;
  }
  role_.take();
  const Outcome outcome = writeAsWriter(WriteKind::always);
  return outcome == Outcome::written || outcome == Outcome::unchanged;
}

Preferences::Store::Outcome Preferences::Store::writeAsWriter(WriteKind kind) {
  const Outcome outcome = write(kind);
  const auto end = timer_->now();
  role_.giveBack();
  MutexLock lock(stateMu_);
  writing_ = false;
  if (outcome != Outcome::unchanged && outcome != Outcome::deferred) lastWriteEnd_ = end;
  if (gathering_) {
    if (lastWriteEnd_) gatherDue_ = std::max(gatherDue_, *lastWriteEnd_ + gatherPeriod);
    armTimer();
  }
  writerDone_.notifyAll();
  return outcome;
}

Preferences::Store::Outcome Preferences::Store::write(WriteKind kind) {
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
    return outcome;
  }
  return fail("the file kept changing while it was written; its next change tries again");
}

Preferences::Store::Outcome Preferences::Store::attempt(WriteKind kind) {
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

Preferences::Store::Outcome Preferences::Store::writeMissing(const WriteTarget& to,
                                                             WriteKind kind) {
  known_.reset();
  markAllUnwritten();
  if (kind == WriteKind::back) return Outcome::unchanged;  // it comes back with the next write
  if (to.viaLink) return fail("the symbolic link leads to no file; it is left alone");
  return replace(to.path, nullptr, 0, compose());
}

Preferences::Store::Outcome Preferences::Store::writeOver(const WriteTarget& to,
                                                          const FileContent& found,
                                                          WriteKind kind) {
  const Version seen{found.stamp, found.bytes};
  const bool changed = known_ != seen;
  if (kind == WriteKind::back && !changed) return Outcome::unchanged;
  // A writer may still be at work on the file, in place or with its next rename: its last word
  // is read once it has left the file alone for a moment.
  if (kind == WriteKind::back && writtenMomentsAgo(found)) return reloadLater();
  std::optional<PreferenceObject> object = objectIn(found);
  known_ = seen;
  if (!object && to.viaLink) {
    return fail("the symbolic link leads to a file that is not a preference file (" +
                damage(found) + "); it is left alone");
  }
  if (changed && !object) {
    logFailure(file_, "cannot load: " + damage(found));
  } else if (changed) {
    takeOutside(std::move(*object), PreferenceObject::Merge::mirror);
  }
  if (auto err = checkWritable(to.path)) return fail(*err + "; the file is left alone");
  const Composed composed = compose();
  if (kind == WriteKind::back && object && found.bytes == composed.text) return Outcome::unchanged;
  if (!object && !found.bytes.empty()) {
    if (auto err = keepDamaged(to.path, damagedCopyOf(to.path), &found)) return fail(*err);
  }
  return replace(to.path, &found, found.permissions, composed);
}

Preferences::Store::Outcome Preferences::Store::replace(const std::filesystem::path& path,
                                                        const FileContent* expected,
                                                        std::uint32_t permissions,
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

void Preferences::Store::takeReplaced(const std::filesystem::path& replaced) {
  const FileRead read = readRegularFile(replaced, maxFileBytes);
  const auto* found = std::get_if<FileContent>(&read);
  std::optional<PreferenceObject> object = found ? objectIn(*found) : std::nullopt;
  if (object) return takeOutside(std::move(*object), PreferenceObject::Merge::mirror);
  if (auto err = keepDamaged(replaced, damagedCopyOf(file_), found)) logFailure(file_, *err);
}

Preferences::Store::Outcome Preferences::Store::fail(const std::string& why) {
  logFailure(file_, "cannot save: " + why);
  return Outcome::failed;
}

void Preferences::Store::watch(std::function<void(Job)> post) {
  post_ = std::move(post);
  FolderWatch::Handlers handlers{
      .changed = [this] { requestReload(); },
      .ignores = [this](const std::filesystem::path& name) { return isTempNameFor(file_, name); },
      .recreate =
          [this] {
            markAllUnwritten();
            return createFolders(file_.parent_path());
          },
      .failed = [this](const std::string& why) { logFailure(file_, "cannot watch: " + why); },
  };
  watch_ = std::make_unique<FolderWatch>(file_.parent_path(), std::move(handlers));
}

void Preferences::Store::requestReload() {
  // One reload at a time is enough: it reads whatever the file holds by then.
  if (!reloadQueued_.exchange(true)) post_([this] { reload(); });
}

void Preferences::Store::reload() {
  reloadQueued_ = false;
  {
    MutexLock lock(stateMu_);
    // The thread writing now reads the file itself; the reload follows it, by the timer.
    if (writing_) return deferReload();
    writing_ = true;
  }
  role_.take();
  writeAsWriter(WriteKind::back);
}

Preferences::Store::Outcome Preferences::Store::reloadLater() {
  MutexLock lock(stateMu_);
  deferReload();
  return Outcome::deferred;
}

void Preferences::Store::deferReload() {
  reloadDue_ = timer_->now() + settlePeriod;
  armTimer();
}

void Preferences::Store::armTimer() {
  // One timer serves both: the later time is right for each, as neither may come early.
  std::optional<MonoClock::time_point> due = reloadDue_;
  if (gathering_ && (!due || *due < gatherDue_)) due = gatherDue_;
  if (due) timer_->runAt(*due, [this] { onTimer(); });
}

void Preferences::Store::onTimer() {
  bool reloadNow = false;
  bool writeNow = false;
  {
    MutexLock lock(stateMu_);
    reloadNow = reloadDue_.has_value();
    reloadDue_.reset();
    // A thread writing now arms the timer again as it ends.
    writeNow = gathering_ && !writing_;
    if (writeNow) {
      gathering_ = false;
      writing_ = true;
    }
  }
  if (writeNow) {
    role_.take();
    writeAsWriter(WriteKind::always);
  }
  if (reloadNow) requestReload();
}

Preferences::Preferences(std::filesystem::path file)
    : Preferences(std::move(file), std::make_unique<ThreadTaskTimer>()) {}

Preferences::Preferences(std::filesystem::path file, std::unique_ptr<TaskTimer> timer)
    : store_(std::make_unique<Store>(std::move(file), std::move(timer))) {}

Preferences::~Preferences() = default;

std::int64_t Preferences::intWithFallback(std::string_view key, std::int64_t fallback) const {
  return store_->intWithFallback(key, fallback);
}

bool Preferences::boolWithFallback(std::string_view key, bool fallback) const {
  return store_->boolWithFallback(key, fallback);
}

bool Preferences::switchOn(std::string_view key) const {
  return store_->switchOn(key);
}

void Preferences::setInt(std::string_view key, std::int64_t value) {
  store_->setInt(key, value);
}

bool Preferences::save() {
  return store_->save();
}

void Preferences::watch(std::function<void(Job)> post) {
  store_->watch(std::move(post));
}

const std::filesystem::path& Preferences::file() const {
  return store_->file();
}

PreferenceObject readPreferences(const std::filesystem::path& file) {
  const FileRead read = readRegularFile(file, maxFileBytes);
  if (const auto* found = std::get_if<FileContent>(&read)) {
    if (auto object = objectIn(*found)) return std::move(*object);
    logFailure(file, "cannot load: " + damage(*found));
  } else {
    logUnreadable(file, read);
  }
  return {};
}

}  // namespace kit
