#include "kit/files.h"

#include <system_error>

namespace kit {

std::string tempNamePrefix(const std::filesystem::path& file) {
  return "." + file.filename().string() + ".";
}

void removeLeftoverTemps(const std::filesystem::path& file) {
  const std::string prefix = tempNamePrefix(file);
  std::error_code ec;
  std::filesystem::directory_iterator entries(file.parent_path(), ec);
  for (; !ec && entries != std::filesystem::directory_iterator(); entries.increment(ec)) {
    const auto& entry = *entries;
    std::error_code ignored;
    if (entry.path().filename().string().starts_with(prefix) && entry.is_regular_file(ignored)) {
      std::filesystem::remove(entry.path(), ignored);
    }
  }
}

}  // namespace kit
