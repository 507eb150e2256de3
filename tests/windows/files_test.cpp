// The preference store's file operations and folder watch against the real Windows API.
#include "kit/files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>

#include "kit/folder_watch.h"

namespace kit {
namespace {

namespace fs = std::filesystem;

class WindowsFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t base[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, base), 0u);
    folder_ = fs::path(base) / ("dnslens-files-" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(folder_);
    ASSERT_FALSE(createFolders(folder_));
    file_ = folder_ / "preferences.json";
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
  fs::path file_;
};

std::string contentOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(WindowsFilesTest, ReplaceLeavesOnlyTheNewContent) {
  EXPECT_TRUE(std::holds_alternative<FileMissing>(readRegularFile(file_, 1024)));
  for (const std::string content : {"{\"a\":1}\n", "{}\n"}) {
    ASSERT_FALSE(replaceFile(file_, content));
    EXPECT_EQ(contentOf(file_), content);
    const FileRead read = readRegularFile(file_, 1024);
    ASSERT_TRUE(std::holds_alternative<FileContent>(read));
    EXPECT_EQ(std::get<FileContent>(read).bytes, content);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(WindowsFilesTest, AFolderInTheFilesPlaceIsNeitherReadNorReplaced) {
  fs::create_directory(file_);
  EXPECT_TRUE(std::holds_alternative<FileUnreadable>(readRegularFile(file_, 1024)));
  EXPECT_TRUE(replaceFile(file_, "{}\n").has_value());
  EXPECT_TRUE(fs::is_directory(file_));
}

TEST_F(WindowsFilesTest, TheWatchSeesAWriteInTheFolder) {
  std::mutex mu;
  std::condition_variable cv;
  bool changed = false;
  FolderWatch watch(folder_, {.changed =
                                  [&] {
                                    std::lock_guard lock(mu);
                                    changed = true;
                                    cv.notify_all();
                                  },
                              .ignores = [](const fs::path&) { return false; },
                              .recreate = [] { return std::optional<std::string>(); },
                              .failed = [](const std::string&) {}});
  ASSERT_FALSE(replaceFile(file_, "{\"theirs\":1}\n"));
  std::unique_lock lock(mu);
  // A guard against a hang; the change comes within milliseconds.
  EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return changed; }));
}

}  // namespace
}  // namespace kit
