#include "kit/core/preferences.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "kit/core/files.h"
#include "kit/core/preference_file.h"
#include "support/manual_timer.h"

namespace kit {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* key = "interval_seconds";

std::string contentOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& file, const std::string& content) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
}

class PreferencesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "dnslens-prefs-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    file_ = root_ / "preferences.json";
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
  fs::path file_;
  ManualClock clock_;
};

TEST_F(PreferencesTest, FirstRunCreatesOwnerOnlyFoldersAndWritesOneLine) {
  const fs::path nested = root_ / "corvane-kit" / "app.id" / "preferences.json";
  testing::internal::CaptureStderr();
  Preferences prefs(nested);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  for (const auto& dir : {root_ / "corvane-kit", nested.parent_path()}) {
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all) << dir;
  }
  EXPECT_FALSE(fs::exists(nested));
  EXPECT_EQ(prefs.intWithFallback(key, 300), 300);

  prefs.setInt(key, 300);
  EXPECT_EQ(contentOf(nested), "{\"interval_seconds\":300}\n");
}

TEST_F(PreferencesTest, AReaderOnlyWritesNothingAndMakesNoFolder) {
  struct Case {
    const char* what;
    std::optional<std::string> content;  // none: no file
    bool switchOn;
    std::string stderrStart;
  };
  const Case cases[] = {
      {"a switch turned off", R"({"path_checks":false,"interval_seconds":60})", false, ""},
      {"no file", std::nullopt, true, ""},
      {"a damaged file", "{\"path_checks\":fal", true, "preferences "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder = root_ / "corvane-kit" / "app.id";
    fs::remove_all(root_ / "corvane-kit");
    if (c.content) {
      fs::create_directories(folder);
      writeFile(folder / "preferences.json", *c.content);
    }
    testing::internal::CaptureStderr();
    const PreferenceObject read = readPreferences(folder / "preferences.json");
    EXPECT_TRUE(testing::internal::GetCapturedStderr().starts_with(c.stderrStart));
    EXPECT_EQ(read.switchOn("path_checks"), c.switchOn);
    EXPECT_EQ(fs::exists(folder), c.content.has_value());
    if (c.content) {
      EXPECT_EQ(contentOf(folder / "preferences.json"), *c.content);
      EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    }
  }
}

TEST_F(PreferencesTest, ReadsIntegerOrFallsBackWithoutWriting) {
  struct Row {
    std::string stored;
    std::int64_t expected;
  };
  const Row rows[] = {
      {"60", 60},
      {"60.9", 60},
      {"-2.5", -2},
      {"0", 0},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775807", INT64_MAX},  // kept exact, not rounded to a double
      {"9007199254740993", 9007199254740993},
      {"9223372036854775808", 300},
      {"-9223372036854775809", 300},
      {"1e300", 300},
      {"\"60\"", 300},
      {"true", 300},
      {"null", 300},
      {"[]", 300},
      {"{}", 300},
  };
  for (const auto& row : rows) {
    const std::string content = "{\"interval_seconds\":" + row.stored + ",\"x\":1}";
    writeFile(file_, content);
    Preferences prefs(file_);
    EXPECT_EQ(prefs.intWithFallback(key, 300), row.expected) << row.stored;
    EXPECT_EQ(prefs.intWithFallback("absent", 7), 7) << row.stored;
    EXPECT_EQ(contentOf(file_), content) << row.stored;
  }
}

TEST_F(PreferencesTest, DamagedFileIsLeftAloneUntilTheFirstWrite) {
  const std::string damaged[] = {
      "", "[1]", "{\"interval_seconds\":60,\"other\":", "not json", "\"text\"",
  };
  for (const auto& content : damaged) {
    writeFile(file_, content);
    testing::internal::CaptureStderr();
    Preferences prefs(file_);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(file_.string()), std::string::npos)
        << content;

    EXPECT_EQ(prefs.intWithFallback(key, 300), 300) << content;
    EXPECT_EQ(contentOf(file_), content);
    prefs.setInt(key, 300);
    EXPECT_EQ(contentOf(file_), "{\"interval_seconds\":300}\n") << content;
  }
}

TEST_F(PreferencesTest, OnlyTheFirstValueOfTheFileCounts) {
  writeFile(file_, "{\"interval_seconds\":60}\n{\"interval_seconds\":90} and trailing text");
  Preferences prefs(file_);
  EXPECT_EQ(prefs.intWithFallback(key, 300), 60);
}

TEST_F(PreferencesTest, OtherWritersMembersSurviveInByteOrder) {
  writeFile(file_,
            "{ \"zeta\": \"z\", \"\xC3\xA9\": true, \"interval_seconds\": 60,\n"
            "  \"Alpha\": [1, {\"n\": null, \"f\": 2.5}], \"_x\": false }");
  Preferences prefs(file_);
  prefs.setInt(key, 90);
  EXPECT_EQ(contentOf(file_),
            "{\"Alpha\":[1,{\"f\":2.5,\"n\":null}],\"_x\":false,\"interval_seconds\":90,"
            "\"zeta\":\"z\",\"\xC3\xA9\":true}\n");
}

TEST_F(PreferencesTest, SettingTheStoredIntegerAgainWritesNothing) {
  Preferences prefs(file_, std::make_unique<ManualTimer>(clock_));
  prefs.setInt(key, 60);
  writeFile(file_, "by hand\n");
  clock_.advance(1s);
  prefs.setInt(key, 60);
  clock_.advance(1s);
  EXPECT_EQ(contentOf(file_), "by hand\n");

  prefs.setInt(key, 61);
  EXPECT_EQ(contentOf(file_), "{\"interval_seconds\":61}\n");
}

TEST_F(PreferencesTest, ABurstOfChangesCostsOneWriteAtOnceAndOneWhenThePeriodEnds) {
  Preferences prefs(file_, std::make_unique<ManualTimer>(clock_));
  prefs.setInt(key, 60);
  EXPECT_EQ(contentOf(file_), "{\"interval_seconds\":60}\n")
      << "the first change is written at once";

  for (const int seconds : {120, 300, 600}) {
    clock_.advance(10ms);
    prefs.setInt(key, seconds);
  }
  EXPECT_EQ(contentOf(file_), "{\"interval_seconds\":60}\n");
  clock_.advance(69ms);
  EXPECT_EQ(contentOf(file_), "{\"interval_seconds\":60}\n") << "99 ms after the first write";
  clock_.advance(1ms);
  EXPECT_EQ(contentOf(file_), "{\"interval_seconds\":600}\n") << "the latest, once";

  // Nothing more is due: a hand edit stays until the next change, which is gathered again
  // because it follows a write within the period.
  writeFile(file_, "by hand\n");
  clock_.advance(50ms);
  prefs.setInt(key, 900);
  EXPECT_EQ(contentOf(file_), "by hand\n");
  clock_.advance(50ms);
  EXPECT_EQ(contentOf(file_), "{\"interval_seconds\":900}\n");

  // After a quiet period the next change is written at once again.
  clock_.advance(100ms);
  prefs.setInt(key, 1800);
  EXPECT_EQ(contentOf(file_), "{\"interval_seconds\":1800}\n");
}

TEST_F(PreferencesTest, TheFinalSaveCarriesAPendingChangeAndNothingFollowsIt) {
  Preferences prefs(file_, std::make_unique<ManualTimer>(clock_));
  prefs.setInt(key, 60);
  clock_.advance(10ms);
  prefs.setInt(key, 120);
  EXPECT_TRUE(prefs.save());
  EXPECT_EQ(contentOf(file_), "{\"interval_seconds\":120}\n");

  writeFile(file_, "by hand\n");
  clock_.advance(1s);
  EXPECT_EQ(contentOf(file_), "by hand\n") << "the gathered write was carried by the save";
}

// A timer whose task comes due just as the store is destroyed: it runs on the timer's own
// thread once stop() is called, and stop() waits for it, as the real timer waits for a task
// that is running.
class TaskDueAtStop final : public TaskTimer {
 public:
  ~TaskDueAtStop() override { stop(); }
  MonoClock::time_point now() const override { return {}; }
  void runAt(MonoClock::time_point, std::function<void()> task) override {
    thread_ = std::thread([this, task = std::move(task)] {
      stopping_.get_future().wait();
      task();
    });
  }
  void stop() override {
    if (!thread_.joinable()) return;
    stopping_.set_value();
    thread_.join();
  }

 private:
  std::promise<void> stopping_;
  std::thread thread_;
};

// A timer whose task the test starts on a thread of its own, so that a write can be held
// half-way on another thread while the test goes on.
class HandStartedTimer final : public TaskTimer {
 public:
  ~HandStartedTimer() override { stop(); }
  MonoClock::time_point now() const override { return {}; }
  void runAt(MonoClock::time_point, std::function<void()> task) override {
    std::lock_guard lock(mu_);
    task_ = std::move(task);
  }
  void stop() override {
    join();
    std::lock_guard lock(mu_);
    task_ = nullptr;
  }
  // Starts the waiting task; the system's id of the thread it runs on.
  pid_t start() {
    std::function<void()> task;
    {
      std::lock_guard lock(mu_);
      task = std::exchange(task_, nullptr);
    }
    auto started = std::make_shared<std::promise<pid_t>>();
    thread_ = std::thread([started, task = std::move(task)] {
      started->set_value(gettid());
      if (task) task();
    });
    return started->get_future().get();
  }
  void join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::mutex mu_;
  std::function<void()> task_;
  std::thread thread_;
};

// Whether the thread is asleep in the kernel, as a write to a full pipe leaves it.
bool asleep(pid_t thread) {
  const std::string stat = contentOf("/proc/self/task/" + std::to_string(thread) + "/stat");
  const auto end = stat.rfind(')');
  return end != std::string::npos && stat.compare(end, 4, ") S ") == 0;
}

// Standard error as a pipe that is full: whoever writes to it sleeps until the test drains it,
// as a write held up by a slow disk would.
class CloggedStderr {
 public:
  CloggedStderr() {
    // A writer still held when the pipe goes gets an error rather than a signal.
    signal(SIGPIPE, SIG_IGN);
    EXPECT_EQ(pipe(pipe_), 0);
    fcntl(pipe_[1], F_SETFL, O_NONBLOCK);
    const std::string block(4096, 'x');
    while (::write(pipe_[1], block.data(), block.size()) > 0) {
    }
    while (::write(pipe_[1], block.data(), 1) > 0) {
    }
    fcntl(pipe_[1], F_SETFL, 0);
    fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    dup2(pipe_[1], STDERR_FILENO);
  }
  ~CloggedStderr() {
    drain();
    close(pipe_[0]);
    close(pipe_[1]);
    close(saved_);
  }
  // Empties the pipe once and puts standard error back.
  void drain() {
    if (drained_) return;
    drained_ = true;
    dup2(saved_, STDERR_FILENO);
    fcntl(pipe_[0], F_SETFL, O_NONBLOCK);
    char buffer[4096];
    while (::read(pipe_[0], buffer, sizeof buffer) > 0) {
    }
  }

 private:
  int pipe_[2] = {-1, -1};
  int saved_ = -1;
  bool drained_ = false;
};

// The UI thread changes a value while the timer's thread is held in the middle of a write (by
// its log line to a clogged standard error, as a slow disk would hold it): the change returns
// at once and is handed on, and the timer writes it once the held write is over.
TEST_F(PreferencesTest, AChangeNeverWaitsForAWriteOnAnotherThread) {
  // A plain file where the folder should be: every write fails and says so.
  const fs::path blocker = root_ / "blocker";
  writeFile(blocker, "");
  const fs::path nested = blocker / "app.id" / "preferences.json";
  auto timer = std::make_unique<HandStartedTimer>();
  HandStartedTimer& writerThread = *timer;
  testing::internal::CaptureStderr();
  Preferences prefs(nested, std::move(timer));
  prefs.setInt(key, 60);  // written at once, and failed
  prefs.setInt(key, 61);  // within the period: gathered for the timer
  testing::internal::GetCapturedStderr();

  std::optional<CloggedStderr> clogged(std::in_place);
  const pid_t writer = writerThread.start();
  for (int i = 0; i < 30000 && !asleep(writer); ++i) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(asleep(writer)) << "the timer's write never reached its log line";

  auto changed = std::async(std::launch::async, [&prefs] { prefs.setInt(key, 62); });
  // A guard against a hang only: the change returns within microseconds.
  const bool returned = changed.wait_for(30s) == std::future_status::ready;
  EXPECT_TRUE(returned) << "the change waited for the write on the timer's thread";

  fs::remove(blocker);
  clogged->drain();
  changed.get();
  writerThread.join();
  clogged.reset();
  EXPECT_FALSE(fs::exists(nested)) << "the held write failed";
  writerThread.start();  // the write the held writer left to the timer
  writerThread.join();
  EXPECT_EQ(contentOf(nested), "{\"interval_seconds\":62}\n");
}

// A version written from outside is the store's from then on, except for the changes made
// here that have not reached the file yet.
TEST_F(PreferencesTest, AnOutsideVersionRemovesWhatItLacksButNoChangeNotYetWritten) {
  Preferences prefs(file_, std::make_unique<ManualTimer>(clock_));
  prefs.setInt("written", 1);  // at once
  prefs.setInt("pending", 2);  // gathered: not in the file yet
  writeFile(file_, "{\"pending\":9,\"theirs\":3}");
  EXPECT_TRUE(prefs.save());
  EXPECT_EQ(contentOf(file_), "{\"pending\":2,\"theirs\":3}\n");
  EXPECT_EQ(prefs.intWithFallback("written", 0), 0);
}

TEST_F(PreferencesTest, AGatheredWriteRunningAtDestructionFinishesWithTheStoreIntact) {
  {
    Preferences prefs(file_, std::make_unique<TaskDueAtStop>());
    prefs.setInt(key, 60);
    prefs.setInt(key, 900);  // within the period: gathered for the timer's thread
  }
  EXPECT_EQ(contentOf(file_), "{\"interval_seconds\":900}\n");
}

TEST_F(PreferencesTest, NumberReadFromFileIsRewrittenWhenSetAsTheSameInteger) {
  writeFile(file_, "{ \"interval_seconds\": 300 }");
  Preferences prefs(file_);
  prefs.setInt(key, 300);
  EXPECT_EQ(contentOf(file_), "{\"interval_seconds\":300}\n");
}

TEST_F(PreferencesTest, FailedSaveKeepsTheValueForTheNextSave) {
  // A plain file where a folder should be: creating the folders fails, even for root.
  const fs::path blocker = root_ / "blocker";
  writeFile(blocker, "");
  const fs::path nested = blocker / "app.id" / "preferences.json";

  testing::internal::CaptureStderr();
  Preferences prefs(nested);
  prefs.setInt(key, 60);
  EXPECT_FALSE(prefs.save());
  EXPECT_NE(testing::internal::GetCapturedStderr().find(nested.string()), std::string::npos);
  EXPECT_EQ(prefs.intWithFallback(key, 300), 60);

  fs::remove(blocker);
  EXPECT_TRUE(prefs.save());
  EXPECT_EQ(contentOf(nested), "{\"interval_seconds\":60}\n");
}

TEST_F(PreferencesTest, ThreadsReadAndWriteAtOnce) {
  Preferences prefs(file_);
  std::vector<std::thread> threads;
  for (int w = 0; w < 3; ++w) {
    threads.emplace_back([&prefs, w] {
      const std::string own = "w" + std::to_string(w);
      const std::string other = "w" + std::to_string((w + 1) % 3);
      for (std::int64_t v = 1; v <= 30; ++v) {
        prefs.setInt(own, v * v * v);
        const std::int64_t seen = prefs.intWithFallback(other, 0);
        const auto cubeRoot = static_cast<std::int64_t>(std::llround(std::cbrt(seen)));
        EXPECT_EQ(cubeRoot * cubeRoot * cubeRoot, seen);
      }
    });
  }
  for (auto& t : threads) t.join();
  prefs.save();  // what the last period gathered
  EXPECT_EQ(contentOf(file_), "{\"w0\":27000,\"w1\":27000,\"w2\":27000}\n");
}

TEST_F(PreferencesTest, NumbersAreWrittenBackAsTheirWriterWroteThem) {
  struct Row {
    std::string stored;
    std::string written;
  };
  const Row rows[] = {
      {"[1,2]", "[1,2]"},
      {"600", "600"},
      {"60.9", "60.9"},
      {"1e3", "1000"},
      {"-0.5", "-0.5"},
      {"9007199254740992", "9007199254740992"},
      {"9007199254740993", "9007199254740993"},  // a double would round it
      {"-9223372036854775809", "-9223372036854775809"},
      {"123456789012345678901234567890", "123456789012345678901234567890"},
      {"1.5e-7", "1.5e-07"},
      {"1e300", "1e+300"},
  };
  for (const auto& row : rows) {
    writeFile(file_, "{\"x\":" + row.stored + "}");
    Preferences prefs(file_);
    ASSERT_TRUE(prefs.save());
    EXPECT_EQ(contentOf(file_), "{\"x\":" + row.written + "}\n") << row.stored;
  }
}

TEST_F(PreferencesTest, DeepNestingMakesTheFileDamaged) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const std::string content = "{\"a\":1,\"x\":" + deep + "}";
  writeFile(file_, content);
  testing::internal::CaptureStderr();
  Preferences prefs(file_);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("damaged"), std::string::npos);
  EXPECT_EQ(prefs.intWithFallback("a", 7), 7);
  EXPECT_EQ(contentOf(file_), content);
  EXPECT_TRUE(prefs.save());
  EXPECT_EQ(contentOf(file_), "{}\n");
}

// A number beyond a double elsewhere in the file used to make it damaged: the first write
// replaced it, and the switches the user had turned off were lost with it.
TEST_F(PreferencesTest, ANumberBeyondADoubleKeepsTheFileAndItsSwitches) {
  const std::string content =
      "{\"interval_seconds\":60,\"operator_lookups\":false,\"path_checks\":false,"
      "\"x\":1e309}\n";
  writeFile(file_, content);
  testing::internal::CaptureStderr();
  Preferences prefs(file_);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(prefs.switchOn("path_checks"));
  EXPECT_FALSE(prefs.switchOn("operator_lookups"));
  EXPECT_TRUE(prefs.switchOn("notify_on_change"));
  EXPECT_EQ(prefs.intWithFallback(key, 300), 60);
  EXPECT_EQ(prefs.intWithFallback("x", 7), 7);
  prefs.setInt(key, 300);
  EXPECT_EQ(contentOf(file_),
            "{\"interval_seconds\":300,\"operator_lookups\":false,\"path_checks\":false,"
            "\"x\":1e309}\n");
}

TEST_F(PreferencesTest, AFolderOrAFifoInTheFilesPlaceIsReportedNeverReadOrReplaced) {
  for (const bool fifo : {false, true}) {
    fs::remove_all(file_);
    if (fifo) {
      ASSERT_EQ(mkfifo(file_.c_str(), 0600), 0);
    } else {
      fs::create_directory(file_);
    }
    testing::internal::CaptureStderr();
    Preferences prefs(file_);  // a FIFO would block an ordinary open for ever
    EXPECT_EQ(prefs.intWithFallback(key, 300), 300);
    prefs.setInt(key, 60);
    EXPECT_FALSE(prefs.save());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("cannot load: not a regular file"), std::string::npos) << log;
    EXPECT_NE(log.find("cannot save"), std::string::npos) << log;
    EXPECT_EQ(fs::is_fifo(file_), fifo);
    EXPECT_EQ(fs::is_directory(file_), !fifo);
  }
}

TEST_F(PreferencesTest, ASymbolicLinkStaysALinkAndItsTargetTakesTheContent) {
  const fs::path elsewhere = root_ / "dotfiles";
  fs::create_directory(elsewhere);
  writeFile(elsewhere / "prefs.json", "{\"other\":true}");
  fs::create_symlink(fs::path("dotfiles") / "prefs.json", root_ / "hop");
  fs::create_symlink("hop", file_);

  Preferences prefs(file_);
  prefs.setInt(key, 60);
  EXPECT_TRUE(fs::is_symlink(file_));
  EXPECT_TRUE(fs::is_symlink(root_ / "hop"));
  EXPECT_EQ(contentOf(elsewhere / "prefs.json"), "{\"interval_seconds\":60,\"other\":true}\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1)
      << "no temporary file is left behind";
}

// A save killed at any moment leaves the old content or the new one, never a cut-off file.
TEST_F(PreferencesTest, KillingASaveAtRandomMomentsNeverLeavesAnIncompleteFile) {
  writeFile(file_, "{\"keep\":\"other writer\",\"list\":[1,2,3],\"n\":0}");
  std::minstd_rand random(12345);
  int complete = 0;
  for (int round = 0; round < 1000; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Preferences prefs(file_, std::make_unique<ManualTimer>(clock_));
      for (std::int64_t n = 1;; ++n) {
        prefs.setInt("n", n * 1000003);
        prefs.save();
      }
    }
    usleep(static_cast<useconds_t>(random() % 3000));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);

    Preferences after(file_, std::make_unique<ManualTimer>(clock_));
    const bool whole =
        after.intWithFallback("n", -1) >= 0 &&
        contentOf(file_).find("\"keep\":\"other writer\",\"list\":[1,2,3]") != std::string::npos;
    EXPECT_TRUE(whole) << "round " << round << ": " << contentOf(file_);
    complete += whole;
  }
  // What killed saves left are the store's own new files, and a load clears them once they
  // are old enough that no running writer can own them.
  for (const auto& entry : fs::directory_iterator(root_)) {
    if (entry.path() == file_) continue;
    EXPECT_TRUE(isTempNameFor(file_, entry.path().filename())) << entry.path();
    fs::last_write_time(entry.path(), fs::file_time_type::clock::now() - 2min);
  }
  Preferences(file_, std::make_unique<ManualTimer>(clock_));
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);
  std::printf("1000 saves killed: %d files complete, %d cut off\n", complete, 1000 - complete);
}

class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    set(value);
  }
  ~ScopedEnv() { set(old_); }

 private:
  void set(const std::optional<std::string>& value) {
    if (value) {
      setenv(name_, value->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  const char* name_;
  std::optional<std::string> old_;
};

TEST(PreferencesFileTest, FollowsXdgConfigHomeThenHome) {
  const passwd* entry = getpwuid(getuid());
  ASSERT_NE(entry, nullptr);
  struct Row {
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    fs::path expectedBase;
  };
  const Row rows[] = {
      {"/x/config", "/h", "/x/config"},
      {std::nullopt, "/h", "/h/.config"},
      {"", "/h", "/h/.config"},
      {"relative/config", "/h", "/h/.config"},
      {std::nullopt, std::nullopt, fs::path(entry->pw_dir) / ".config"},
  };
  for (const auto& row : rows) {
    ScopedEnv xdg("XDG_CONFIG_HOME", row.xdg);
    ScopedEnv home("HOME", row.home);
    EXPECT_EQ(preferencesFile("org.example.app"),
              row.expectedBase / "corvane-kit" / "org.example.app" / "preferences.json")
        << row.xdg.value_or("(unset)") << " " << row.home.value_or("(unset)");
  }
}

}  // namespace
}  // namespace kit
