#include "kit/preferences.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>
#include <vector>

namespace kit {
namespace {

namespace fs = std::filesystem;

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
    root = pattern;
    file = root / "preferences.json";
  }
  void TearDown() override { fs::remove_all(root); }

  fs::path root;
  fs::path file;
};

TEST_F(PreferencesTest, FirstRunCreatesOwnerOnlyFoldersAndWritesOneLine) {
  const fs::path nested = root / "corvane-kit" / "app.id" / "preferences.json";
  testing::internal::CaptureStderr();
  Preferences prefs(nested);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  for (const auto& dir : {root / "corvane-kit", nested.parent_path()}) {
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all) << dir;
  }
  EXPECT_FALSE(fs::exists(nested));
  EXPECT_EQ(prefs.intWithFallback(key, 300), 300);

  prefs.setInt(key, 300);
  EXPECT_EQ(contentOf(nested), "{\"interval_seconds\":300}\n");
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
      {"9223372036854775807", 300},  // a double of 2^63, one past the range
      {"1e300", 300},
      {"\"60\"", 300},
      {"true", 300},
      {"null", 300},
      {"[]", 300},
      {"{}", 300},
  };
  for (const auto& row : rows) {
    const std::string content = "{\"interval_seconds\":" + row.stored + ",\"x\":1}";
    writeFile(file, content);
    Preferences prefs(file);
    EXPECT_EQ(prefs.intWithFallback(key, 300), row.expected) << row.stored;
    EXPECT_EQ(prefs.intWithFallback("absent", 7), 7) << row.stored;
    EXPECT_EQ(contentOf(file), content) << row.stored;
  }
}

TEST_F(PreferencesTest, DamagedFileIsLeftAloneUntilTheFirstWrite) {
  const std::string damaged[] = {
      "", "[1]", "{\"interval_seconds\":60,\"other\":", "not json", "\"text\"",
  };
  for (const auto& content : damaged) {
    writeFile(file, content);
    testing::internal::CaptureStderr();
    Preferences prefs(file);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(file.string()), std::string::npos)
        << content;

    EXPECT_EQ(prefs.intWithFallback(key, 300), 300) << content;
    EXPECT_EQ(contentOf(file), content);
    prefs.setInt(key, 300);
    EXPECT_EQ(contentOf(file), "{\"interval_seconds\":300}\n") << content;
  }
}

TEST_F(PreferencesTest, OnlyTheFirstValueOfTheFileCounts) {
  writeFile(file, "{\"interval_seconds\":60}\n{\"interval_seconds\":90} and trailing text");
  Preferences prefs(file);
  EXPECT_EQ(prefs.intWithFallback(key, 300), 60);
}

TEST_F(PreferencesTest, OtherWritersMembersSurviveInByteOrder) {
  writeFile(file,
            "{ \"zeta\": \"z\", \"\xC3\xA9\": true, \"interval_seconds\": 60,\n"
            "  \"Alpha\": [1, {\"n\": null, \"f\": 2.5}], \"_x\": false }");
  Preferences prefs(file);
  prefs.setInt(key, 90);
  EXPECT_EQ(contentOf(file),
            "{\"Alpha\":[1.0,{\"f\":2.5,\"n\":null}],\"_x\":false,\"interval_seconds\":90,"
            "\"zeta\":\"z\",\"\xC3\xA9\":true}\n");
}

TEST_F(PreferencesTest, SettingTheStoredIntegerAgainWritesNothing) {
  Preferences prefs(file);
  prefs.setInt(key, 60);
  writeFile(file, "by hand\n");
  prefs.setInt(key, 60);
  EXPECT_EQ(contentOf(file), "by hand\n");

  prefs.setInt(key, 61);
  EXPECT_EQ(contentOf(file), "{\"interval_seconds\":61}\n");
}

TEST_F(PreferencesTest, NumberReadFromFileIsRewrittenWhenSetAsTheSameInteger) {
  writeFile(file, "{ \"interval_seconds\": 300 }");
  Preferences prefs(file);
  prefs.setInt(key, 300);
  EXPECT_EQ(contentOf(file), "{\"interval_seconds\":300}\n");
}

TEST_F(PreferencesTest, FailedSaveKeepsTheValueForTheNextSave) {
  // A plain file where a folder should be: creating the folders fails, even for root.
  const fs::path blocker = root / "blocker";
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
  Preferences prefs(file);
  std::vector<std::thread> threads;
  for (int w = 0; w < 3; ++w) {
    threads.emplace_back([&prefs, w] {
      const std::string own = "w" + std::to_string(w);
      const std::string other = "w" + std::to_string((w + 1) % 3);
      for (std::int64_t v = 1; v <= 30; ++v) {
        prefs.setInt(own, v * v * v);
        const std::int64_t seen = prefs.intWithFallback(other, 0);
        const auto root = static_cast<std::int64_t>(std::llround(std::cbrt(seen)));
        EXPECT_EQ(root * root * root, seen);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(contentOf(file), "{\"w0\":27000,\"w1\":27000,\"w2\":27000}\n");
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
