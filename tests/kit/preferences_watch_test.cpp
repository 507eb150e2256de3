// The preference store's folder watch, for real: other processes change the folder while the
// store runs, and reloads run on this thread as they would on the UI thread.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>

#include "kit/core/folder_watch.h"
#include "kit/core/job_queue.h"
#include "kit/core/preferences.h"

extern char** environ;

namespace kit {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* key = "interval_seconds";

// Runs a shell command line in another process, with the arguments as $1, $2, ... so that no
// path is ever parsed by the shell.
void inAnotherProcess(const std::string& script, std::vector<std::string> args) {
  std::vector<std::string> argv = {"sh", "-c", script, "sh"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> raw;
  for (auto& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, raw.data(), environ), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << script;
}

void writeFrom(const fs::path& file, const std::string& content) {
  inAnotherProcess("printf %s \"$1\" > \"$2\"", {content, file.string()});
}

std::string contentOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each write replaces the file, so a new inode counts one write.
ino_t inodeOf(const fs::path& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

class PreferencesWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "dnslens-watch-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    folder_ = root_ / "corvane-kit" / "app.id";
    file_ = folder_ / "preferences.json";
    prefs_ = std::make_unique<Preferences>(file_);
    prefs_->watch([this](Job job) { jobs_.post(std::move(job)); });
  }
  void TearDown() override {
    prefs_.reset();
    fs::remove_all(root_);
  }

  // Sleeps until the store posts a reload and runs it, as the UI thread would. The limit
  // guards against a hang; a reload comes within milliseconds.
  void runNextReload() {
    ASSERT_TRUE(jobs_.waitUntilQueued(30s)) << "no reload came";
    jobs_.runPending();
  }

  // Runs reloads until `done` holds.
  void reloadUntil(const std::function<bool()>& done) {
    for (int round = 0; round < 20 && !done(); ++round) {
      runNextReload();
      if (HasFatalFailure()) break;
    }
    EXPECT_TRUE(done()) << "the file holds: " << contentOf(file_);
  }

  fs::path root_;
  fs::path folder_;
  fs::path file_;
  JobQueue jobs_;
  std::unique_ptr<Preferences> prefs_;
};

TEST_F(PreferencesWatchTest, AnOutsideChangeRightAfterAnOwnWriteIsTakenAndWrittenBack) {
  prefs_->setInt(key, 60);
  writeFrom(file_, "{ \"interval_seconds\": 61, \"theirs\": [1, 2] }");
  reloadUntil([&] { return prefs_->intWithFallback(key, 0) == 61; });
  EXPECT_EQ(prefs_->intWithFallback(key, 0), 61);
  EXPECT_EQ(contentOf(file_), "{\"interval_seconds\":61,\"theirs\":[1,2]}\n");
}

TEST_F(PreferencesWatchTest, AnEmptiedFileIsWrittenBackWhole) {
  writeFrom(file_, "{\"other\":\"kept\"}");
  reloadUntil([&] { return contentOf(file_) == "{\"other\":\"kept\"}\n"; });
  prefs_->setInt(key, 60);

  inAnotherProcess(": > \"$1\"", {file_.string()});
  reloadUntil([&] { return !contentOf(file_).empty(); });
  EXPECT_EQ(contentOf(file_), "{\"interval_seconds\":60,\"other\":\"kept\"}\n");
}

TEST_F(PreferencesWatchTest, ItsOwnWriteBackDoesNotStartAnotherWrite) {
  writeFrom(file_, "{\"interval_seconds\":60}");
  reloadUntil([&] { return contentOf(file_) == "{\"interval_seconds\":60}\n"; });
  const ino_t writtenBack = inodeOf(file_);
  // The write-back itself stirred the folder: the reload that follows writes nothing.
  runNextReload();
  EXPECT_EQ(inodeOf(file_), writtenBack);
  EXPECT_EQ(contentOf(file_), "{\"interval_seconds\":60}\n");
}

TEST_F(PreferencesWatchTest, ARemovedFolderIsMadeAgainAndWatchedAgain) {
  prefs_->setInt(key, 60);
  inAnotherProcess("rm -- \"$1\" && rm -r -- \"$2\"", {file_.string(), folder_.string()});
  // Once the folder is back, a write into it is taken: seen by the new watch, or read by the
  // reload that follows the watch's return.
  reloadUntil([&] { return fs::is_directory(folder_); });
  EXPECT_EQ(fs::status(folder_).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_FALSE(fs::exists(file_));
  // With the folder gone, nothing the store holds is on disk: another writer's new file adds
  // to it and removes nothing.
  writeFrom(file_, "{\"theirs\":1}");
  reloadUntil([&] { return prefs_->intWithFallback("theirs", 0) == 1; });
  EXPECT_EQ(contentOf(file_), "{\"interval_seconds\":60,\"theirs\":1}\n");

  inAnotherProcess("rm -- \"$1\"", {file_.string()});
  EXPECT_TRUE(prefs_->save());
  EXPECT_EQ(contentOf(file_), "{\"interval_seconds\":60,\"theirs\":1}\n");
}

// A member removed by hand stays removed: the other writer's version is the store's from then
// on, whether it writes the file in place or renames a new one over it.
TEST_F(PreferencesWatchTest, AMemberRemovedOutsideLeavesTheStore) {
  const struct {
    const char* name;
    const char* script;  // writes $1 to the file $2
  } writers[] = {
      {"in-place writer", "printf %s \"$1\" > \"$2\""},
      {"rename writer", "printf %s \"$1\" > \"$2.new\" && mv -- \"$2.new\" \"$2\""},
  };
  for (const auto& writer : writers) {
    SCOPED_TRACE(writer.name);
    inAnotherProcess(
        writer.script,
        {"{\"interval_seconds\":300,\"notify_on_change\":false,\"mine\":\"x\"}", file_.string()});
    reloadUntil([&] { return !prefs_->boolWithFallback("notify_on_change", true); });
    inAnotherProcess(writer.script, {"{\"interval_seconds\":300}", file_.string()});
    reloadUntil([&] { return contentOf(file_) == "{\"interval_seconds\":300}\n"; });
    // Until the store has been quiet for longer than it waits for a writer to settle.
    while (jobs_.waitUntilQueued(Preferences::settlePeriod * 3)) jobs_.runPending();
    EXPECT_EQ(contentOf(file_), "{\"interval_seconds\":300}\n");
    EXPECT_TRUE(prefs_->boolWithFallback("notify_on_change", true));
  }
}

// The reason names the call that failed and what the system said, not what a later call on
// the watch's own thread left in errno.
TEST(FolderWatchTest, AWatchThatCannotStartSaysWhy) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizer's own checks need free descriptors, which this test uses up";
#endif
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  rlimit few = old;
  few.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &few), 0);
  std::vector<int> taken;
  for (int fd; (fd = dup(STDIN_FILENO)) >= 0;) taken.push_back(fd);
  std::string reason;
  {
    FolderWatch watch(fs::temp_directory_path(),
                      {.changed = [] {},
                       .ignores = [](const fs::path&) { return false; },
                       .recreate = [] { return std::optional<std::string>(); },
                       .failed = [&reason](const std::string& why) { reason = why; }});
  }
  for (const int fd : taken) close(fd);
  setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_EQ(reason, "inotify_init1: Too many open files");
}

// Another process writes 20 values into `file` about a millisecond apart: in place, or into
// `incoming` renamed over it. Everything is made before the fork, as the child of a process
// with threads may only make system calls.
pid_t startWriteBurst(bool rename, const fs::path& file, const fs::path& incoming, int first) {
  std::vector<std::string> contents;
  for (int i = 0; i < 20; ++i) {
    contents.push_back("{\"interval_seconds\":" + std::to_string(first + i) + "}");
  }
  const std::string target = file.string();
  const std::string written = rename ? incoming.string() : target;
  const pid_t pid = fork();
  if (pid != 0) return pid;
  for (const std::string& content : contents) {
    const int fd = open(written.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const bool done = fd >= 0 && write(fd, content.data(), content.size()) ==
                                     static_cast<ssize_t>(content.size());
    if (fd < 0 || close(fd) != 0 || !done) _exit(1);
    if (rename && ::rename(written.c_str(), target.c_str()) != 0) _exit(1);
    const timespec pause{0, 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  _exit(0);
}

// Wherever a reload falls in a burst of outside writes, the file ends on the writer's last
// value and the store holds it too.
TEST_F(PreferencesWatchTest, OutsideWriteBurstsAlwaysEndOnTheirLastValue) {
  prefs_->setInt(key, 300);
  constexpr int bursts = 40;
  int checked = 0;
  for (const bool rename : {true, false}) {
    const char* writer = rename ? "rename writer" : "in-place writer";
    for (int burst = 0; burst < bursts; ++burst) {
      const int last = 1000 + burst * 100 + 19;
      const pid_t pid = startWriteBurst(rename, file_, folder_ / "incoming", last - 19);
      ASSERT_GT(pid, 0);
      int status = 0;
      while (waitpid(pid, &status, WNOHANG) == 0) {
        jobs_.waitUntilQueued(1ms);
        jobs_.runPending();
      }
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << writer;
      // Until the store has been quiet for longer than it waits for a writer to settle.
      while (jobs_.waitUntilQueued(Preferences::settlePeriod * 3)) jobs_.runPending();
      EXPECT_EQ(contentOf(file_), "{\"interval_seconds\":" + std::to_string(last) + "}\n")
          << writer << ", burst " << burst;
      EXPECT_EQ(prefs_->intWithFallback(key, 0), last) << writer << ", burst " << burst;
      ++checked;
    }
  }
  std::printf("%d bursts of 20 outside writes checked\n", checked);
}

}  // namespace
}  // namespace kit
