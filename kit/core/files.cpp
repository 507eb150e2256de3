#include "kit/core/files.h"

#include <system_error>
#include <utility>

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

}  // namespace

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
  std::error_code ignored;
  if (!temp_.empty()) fs::remove(temp_, ignored);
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
