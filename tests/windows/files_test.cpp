// The preference store's file operations and folder watch against the real Windows API.
#include "kit/core/files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>

#include "kit/core/folder_watch.h"
#include "kit/core/handle_windows.h"
#include "kit/core/job_queue.h"
#include "kit/core/preferences.h"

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

// The store as the program runs it: reloads run on this thread as on the UI thread.
class WindowsPreferencesTest : public WindowsFilesTest {
 protected:
  void SetUp() override {
    WindowsFilesTest::SetUp();
    prefs_ = std::make_unique<Preferences>(file_);
    prefs_->watch([this](Job job) { jobs_.post(std::move(job)); });
    prefs_->setInt("interval_seconds", 60);
  }
  void TearDown() override {
    prefs_.reset();
    WindowsFilesTest::TearDown();
  }

  // Runs reloads as they come until `done` holds; the limit guards against a hang.
  void reloadUntil(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < limit) {
      jobs_.waitUntilQueued(std::chrono::milliseconds(50));
      jobs_.runPending();
    }
    EXPECT_TRUE(done()) << "the file holds: " << contentOf(file_);
  }

  JobQueue jobs_;
  std::unique_ptr<Preferences> prefs_;
};

TEST_F(WindowsPreferencesTest, AFolderRemovedAndMadeAgainByAnotherWriterIsMergedNotOverwritten) {
  fs::remove_all(folder_);
  reloadUntil([&] { return fs::is_directory(folder_); });
  // Whether the store or another writer made it again, later writes into it are seen.
  for (const int theirs : {1, 2}) {
    Sleep(200);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    std::ofstream(file_, std::ios::binary) << "{\"theirs\":" << theirs << "}";
    reloadUntil([&] { return prefs_->intWithFallback("theirs", 0) == theirs; });
  }
  EXPECT_TRUE(prefs_->save());
  // The other writer's member survives every save. The interval stays too when the store saw
  // its folder gone before the new file came (nothing it held was on disk any more, so the new
  // file only adds); a file that simply took the old one's place is the other writer's whole
  // word, and the interval it lacks leaves the store. Either way file and store agree.
  const std::string saved = contentOf(file_);
  EXPECT_NE(saved.find("\"theirs\":2"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("\"interval_seconds\":60") != std::string::npos,
            prefs_->intWithFallback("interval_seconds", 0) == 60)
      << saved;
}

// A file named as given is the file itself, not one reached through a link: a damaged one is
// kept beside it and the file written whole again.
TEST_F(WindowsPreferencesTest, ADamagedFileIsRepairedAndItsCopyKept) {
  const std::string typo = "{\"interval_seconds\":61 \"mine\":\"precious\"}";
  std::ofstream(file_, std::ios::binary | std::ios::trunc) << typo;
  const fs::path copy = folder_ / "preferences.json.damaged";
  reloadUntil([&] { return contentOf(file_) == "{\"interval_seconds\":60}\n"; });
  EXPECT_EQ(contentOf(copy), typo);
  EXPECT_TRUE(prefs_->save());
}

TEST_F(WindowsPreferencesTest, ASlowWriterIsReadOnceItHasFinished) {
  std::thread writer([this] {
    // The store may be reading the file at this moment (sharing it with readers only) or
    // replacing it.
    const auto open = [&] {
      return CreateFileW(file_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE opened = open();
    for (int tries = 0; opened == INVALID_HANDLE_VALUE && tries < 100; ++tries) {
      Sleep(10);
      opened = open();
    }
    Handle h(opened);
    ASSERT_TRUE(h.valid()) << "CreateFileW: error " << GetLastError();
    Sleep(500);  // the folder has seen the file emptied, and nothing else for a while
    const std::string content = "{\"interval_seconds\":61,\"theirs\":2}";
    DWORD written = 0;
    ASSERT_TRUE(
        WriteFile(h.get(), content.data(), static_cast<DWORD>(content.size()), &written, nullptr));
  });
  reloadUntil([&] { return contentOf(file_) == "{\"interval_seconds\":61,\"theirs\":2}\n"; });
  writer.join();
  EXPECT_EQ(prefs_->intWithFallback("theirs", 0), 2);
}

}  // namespace
}  // namespace kit
