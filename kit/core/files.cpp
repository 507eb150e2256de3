#include "kit/core/files.h"

#include <algorithm>
#include <random>
#include <system_error>
#include <utility>

#include "kit/core/native_files.h"

namespace kit {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view tempRandomPart = "XXXXXX";
constexpr std::string_view tempSuffix = ".tmp";
static_assert(tempSuffix.size() == tempNameSuffixLength);

// A killed writer's new file is older than this; a running writer's is far younger.
constexpr auto leftoverAge = std::chrono::minutes(1);

std::string tempNamePrefix(const fs::path& file) {
  return "." + file.filename().string() + ".";
}

bool isLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

using native::Failure;

template <typename Value>
const Failure* failureIn(const std::variant<Value, Failure>& result) {
  return std::get_if<Failure>(&result);
}

// Reads until the end of the file or one byte past `limit`, so that a longer file shows.
std::optional<std::string> readUpTo(const native::File& file, std::size_t limit,
                                    std::string& content) {
  char buffer[64 * 1024];
  while (content.size() <= limit) {
    const std::size_t wanted = std::min(sizeof buffer, limit + 1 - content.size());
    const auto read = native::readSome(file, buffer, wanted);
    if (const auto* failure = failureIn(read)) return failure->reason;
    const std::size_t n = std::get<std::size_t>(read);
    if (n == 0) break;
    content.append(buffer, n);
  }
  return std::nullopt;
}

std::optional<std::string> writeAll(const native::File& file, std::string_view content) {
  while (!content.empty()) {
    const auto written = native::writeSome(file, content);
    if (const auto* failure = failureIn(written)) return failure->reason;
    content.remove_prefix(std::get<std::size_t>(written));
  }
  return std::nullopt;
}

struct NewFile {
  native::File file;
  fs::path path;
};

// A new file under the temporary-name template, its X's chosen at random until one is free.
std::variant<NewFile, std::string> createTemp(const fs::path& target) {
  constexpr std::string_view letters =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  constexpr int attempts = 100;
  std::random_device random;
  std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
  const std::string pattern = tempNameTemplate(target).filename().string();
  const std::size_t randomAt = pattern.size() - tempSuffix.size() - tempRandomPart.size();
  std::string reason;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    std::string name = pattern;
    for (std::size_t i = 0; i < tempRandomPart.size(); ++i) {
      name[randomAt + i] = letters[pick(random)];
    }
    fs::path path = target.parent_path() / name;
    auto created = native::createNew(path);
    if (auto* file = std::get_if<native::File>(&created)) return NewFile{std::move(*file), path};
    const Failure& failure = std::get<Failure>(created);
    if (failure.kind != Failure::Kind::exists) return failure.reason;
    reason = failure.reason;
  }
  return reason;
}

// Anything at `path` but a file or a symbolic link (a folder, a FIFO, a device) is not the
// store's to replace or remove.
std::optional<std::string> notReplaceable(const fs::path& path) {
  switch (native::kindOf(path)) {
    case native::EntryKind::folder:
      return "a folder has that name; it is left alone";
    case native::EntryKind::other:
      return "something other than a file has that name; it is left alone";
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> createFolders(const fs::path& dir) {
  fs::path partial = dir.root_path();
  for (const auto& part : dir.relative_path()) {
    partial /= part;
    if (native::isFolder(partial)) continue;
    const auto failure = native::makeFolder(partial);
    if (failure && failure->kind != Failure::Kind::exists) return failure->reason;
  }
  return std::nullopt;
}

FileRead readRegularFile(const fs::path& file, std::size_t limit) {
  if (native::isFolder(file)) return FileUnreadable{"not a regular file"};
  const auto opened = native::openForReading(file);
  if (const auto* failure = failureIn(opened)) {
    if (failure->kind == Failure::Kind::missing) return FileMissing{};
    if (failure->kind == Failure::Kind::busy) return FileBusy{};
    return FileUnreadable{failure->reason};
  }
  const native::File& handle = std::get<native::File>(opened);
  const auto info = native::infoOf(handle);
  if (const auto* failure = failureIn(info)) return FileUnreadable{failure->reason};
  const native::FileInfo& found = std::get<native::FileInfo>(info);
  if (!found.regular) return FileUnreadable{"not a regular file"};
  FileContent content;
  content.stamp = found.stamp;
  content.permissions = found.permissions;
  if (auto err = readUpTo(handle, limit, content.bytes)) return FileUnreadable{*err};
  if (content.bytes.size() > limit) {
    content.bytes.resize(limit);
    content.whole = false;
  }
  return content;
}

std::variant<WriteTarget, std::string> writeTarget(const fs::path& file) {
  constexpr int maxLinks = 40;  // as the Linux kernel's own limit
  fs::path path = file;
  for (int hops = 0; hops < maxLinks; ++hops) {
    if (native::kindOf(path) != native::EntryKind::link) return WriteTarget{path, hops > 0};
    const auto next = native::linkTarget(path);
    if (const auto* failure = failureIn(next)) return failure->reason;
    const auto& target = std::get<std::optional<fs::path>>(next);
    if (!target) return WriteTarget{path, true};  // the link leads to no file
    path = *target;
  }
  return "following links: " +
         std::make_error_code(std::errc::too_many_symbolic_link_levels).message();
}

std::variant<StagedFile, std::string> StagedFile::create(const fs::path& target,
                                                         std::string_view content,
                                                         std::uint32_t permissions) {
  if (auto err = notReplaceable(target)) return *err;
  auto created = createTemp(target);
  if (const auto* err = std::get_if<std::string>(&created)) return *err;
  NewFile& temp = std::get<NewFile>(created);
  StagedFile staged(target, temp.path, {});
  if (permissions != 0) native::setPermissions(temp.file, permissions);
  if (auto err = writeAll(temp.file, content)) return *err;
  if (const auto failure = native::sync(temp.file)) return failure->reason;
  const auto info = native::infoOf(temp.file);
  if (const auto* failure = failureIn(info)) return failure->reason;
  staged.stamp_ = std::get<native::FileInfo>(info).stamp;
  if (const auto failure = temp.file.close()) return failure->reason;
  return staged;
}

std::optional<std::string> StagedFile::commit() {
  if (auto err = notReplaceable(target_)) return err;
  const auto swapped = native::swapOrRename(temp_, target_);
  if (const auto* failure = failureIn(swapped)) return failure->reason;
  swapped_ = std::get<bool>(swapped);
  if (!swapped_) temp_.clear();
  // The new content is in place either way: a folder that cannot be flushed costs the rename's
  // durability against a crash, not the save.
  native::syncFolder(target_.parent_path());
  return std::nullopt;
}

std::optional<std::string> linkAs(const fs::path& file, const fs::path& copy) {
  if (auto err = notReplaceable(copy)) return err;
  const auto removed = native::removeFile(copy);
  if (removed && removed->kind != Failure::Kind::missing) return removed->reason;
  if (const auto failure = native::hardLink(file, copy)) return failure->reason;
  return std::nullopt;
}

fs::path tempNameTemplate(const fs::path& file) {
  return file.parent_path() /
         (tempNamePrefix(file) + std::string(tempRandomPart) + std::string(tempSuffix));
}

bool isTempNameFor(const fs::path& file, const fs::path& name) {
  const std::string text = name.string();
  const std::string prefix = tempNamePrefix(file);
  if (text.size() != prefix.size() + tempRandomPart.size() + tempSuffix.size() ||
      !text.starts_with(prefix) || !text.ends_with(tempSuffix)) {
    return false;
  }
  const std::string_view random(text.data() + prefix.size(), tempRandomPart.size());
  for (const char c : random) {
    if (!isLetterOrDigit(c)) return false;
  }
  return true;
}

void removeLeftoverTemps(const fs::path& file) {
  std::error_code ec;
  fs::directory_iterator entries(file.parent_path(), ec);
  for (; !ec && entries != fs::directory_iterator(); entries.increment(ec)) {
    const fs::path& path = entries->path();
    std::error_code ignored;
    if (!isTempNameFor(file, path.filename()) || !entries->is_regular_file(ignored) ||
        entries->is_symlink(ignored)) {
      continue;
    }
    const auto written = fs::last_write_time(path, ignored);
    if (!ignored && fs::file_time_type::clock::now() - written > leftoverAge) {
      fs::remove(path, ignored);
    }
  }
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : target_(std::move(other.target_)),
      temp_(std::exchange(other.temp_, {})),
      stamp_(other.stamp_),
      swapped_(other.swapped_) {}

StagedFile::~StagedFile() {
  if (!temp_.empty()) native::removeFile(temp_);
}

std::optional<fs::path> StagedFile::replaced() const {
  if (!swapped_) return std::nullopt;
  return temp_;
}

std::optional<std::string> replaceFile(const fs::path& file, std::string_view content,
                                       std::uint32_t permissions) {
  auto staged = StagedFile::create(file, content, permissions);
  if (auto* err = std::get_if<std::string>(&staged)) return *err;
  return std::get<StagedFile>(staged).commit();
}

}  // namespace kit
