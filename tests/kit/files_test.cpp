// The file layer on the real file system, with the system's own failures brought in where a
// test needs them: a forked child refuses one system call.
#include "kit/core/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

#include "support/in_child.h"
#include "support/refused_call.h"

namespace kit {
namespace {

namespace fs = std::filesystem;

std::string contentOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return "<unreadable>";
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& file, const std::string& content) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
}

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "dnslens-files-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    file_ = root_ / "preferences.json";
  }
  void TearDown() override { fs::remove_all(root_); }

  // The folder's entries but the file itself, sorted.
  std::vector<std::string> othersBeside() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_)) {
      if (entry.path() != file_) names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path root_;
  fs::path file_;
};

TEST_F(FilesTest, AStagedFileHasANameTheStoreKnowsAndGoesUnlessCommitted) {
  {
    auto staged = StagedFile::create(file_, "{}\n", 0);
    ASSERT_TRUE(std::holds_alternative<StagedFile>(staged)) << std::get<std::string>(staged);
    const auto names = othersBeside();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(isTempNameFor(file_, names[0])) << names[0];
    EXPECT_EQ(contentOf(root_ / names[0]), "{}\n");
    EXPECT_EQ(fs::status(root_ / names[0]).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
  }
  EXPECT_TRUE(othersBeside().empty());
}

// Once the swap is done the new file is in place: a folder that cannot be flushed afterwards
// must not turn the save into a failure, nor take the file it replaced from the caller.
TEST_F(FilesTest, ACommitIsDoneOnceTheFileIsInPlaceThoughTheFolderCannotBeFlushed) {
  writeFile(file_, "theirs");
  const std::string report = inChild([this]() -> std::string {
    auto staged = StagedFile::create(file_, "mine", 0);
    if (auto* err = std::get_if<std::string>(&staged)) return "create: " + *err;
    if (!refuseSystemCall(SYS_fsync, EIO)) return "<no filter>";
    StagedFile& file = std::get<StagedFile>(staged);
    const auto err = file.commit();
    const auto replaced = file.replaced();
    return "commit: " + err.value_or("done") + "\nfile: " + contentOf(file_) +
           "\nreplaced: " + (replaced ? contentOf(*replaced) : "<none>");
  });
  EXPECT_EQ(report, "commit: done\nfile: mine\nreplaced: theirs");
  EXPECT_TRUE(othersBeside().empty());
}

// Only files and symbolic links are the layer's to replace or remove: anything else at the
// name stays as it was, and the call says why.
TEST_F(FilesTest, NothingButAFileOrALinkIsReplacedOrRemoved) {
  struct Row {
    const char* name;
    std::function<void(const fs::path& at)> make;
    bool replaced;
  };
  const Row rows[] = {
      {"file", [](const fs::path& at) { writeFile(at, "old"); }, true},
      {"symbolic link",
       [this](const fs::path& at) {
         writeFile(root_ / "elsewhere", "old");
         fs::create_symlink("elsewhere", at);
       },
       true},
      {"empty folder", [](const fs::path& at) { fs::create_directory(at); }, false},
      {"folder with a file",
       [](const fs::path& at) {
         fs::create_directory(at);
         writeFile(at / "mine.txt", "mine");
       },
       false},
      {"FIFO", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }, false},
  };
  using Operation =
      std::function<std::optional<std::string>(const fs::path& source, const fs::path& at)>;
  const std::pair<const char*, Operation> operations[] = {
      {"replaceFile", [](const fs::path&, const fs::path& at) { return replaceFile(at, "new"); }},
      {"linkAs", [](const fs::path& source, const fs::path& at) { return linkAs(source, at); }},
  };
  for (const auto& [operationName, operation] : operations) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(operationName) + " over a " + row.name);
      writeFile(file_, "new");
      const fs::path at = root_ / "preferences.json.damaged";
      row.make(at);
      const auto kindBefore = fs::symlink_status(at).type();
      const auto err = operation(file_, at);
      if (row.replaced) {
        EXPECT_EQ(err, std::nullopt);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at)));
        EXPECT_EQ(contentOf(at), "new");
      } else {
        EXPECT_NE(err, std::nullopt);
        EXPECT_EQ(fs::symlink_status(at).type(), kindBefore);
      }
      // What a link led to, or a folder held, is never touched.
      for (const auto& kept : {root_ / "elsewhere", at / "mine.txt"}) {
        if (fs::exists(kept)) {
          EXPECT_EQ(contentOf(kept), kept.filename() == "elsewhere" ? "old" : "mine");
        }
      }
      fs::remove_all(root_);
      fs::create_directory(root_);
    }
  }
}

}  // namespace
}  // namespace kit
