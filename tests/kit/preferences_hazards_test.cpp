// What can sit at the preference file's path, each row through the real store and its real
// folder watch, as the program uses them: load, watch, the start-up write, two seconds of
// reloads run as the UI thread runs them, and the save at exit. Each row runs in a process of
// its own, so that it can have a full disk (a small tmpfs in a mount namespace of its own), run
// as an unprivileged user or meet a system that refuses one call (a seccomp filter).
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "kit/core/files.h"
#include "kit/core/job_queue.h"
#include "kit/core/preferences.h"
#include "support/in_child.h"
#include "support/refused_call.h"

namespace kit {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr uid_t nobody = 65534;

// What a row needs beyond an ordinary process.
enum class Needs {
  nothing,
  fullDisk,       // root: a mount namespace with a full tmpfs on the folder
  immutable,      // root: the immutable attribute
  unprivileged,   // a user that permissions bind: root drops to nobody
  noPermissions,  // a file system without permission bits (FAT over FUSE): fchmod is refused
  noSwap,         // a kernel without renameat2, or a filter in front of it
};

struct Outcome {
  std::string bytes;    // what the preference path reads as, links followed
  unsigned mode = 0;    // its permission bits, links followed
  bool link = false;    // the path is still a symbolic link
  std::string damaged;  // the start of preferences.json.damaged, or "<none>"
  std::uintmax_t damagedSize = 0;
  std::vector<std::string> entries;  // the folder's other entries, sorted
  int logLines = 0;                  // diagnostic lines over the whole run
  int writes = 0;                    // new files the store made before the save at exit

  std::string text() const {
    std::ostringstream out;
    out << "bytes: " << bytes << "\nmode: " << std::oct << mode << std::dec << "\nlink: " << link
        << "\ndamaged: " << damaged << " (" << damagedSize << " bytes)"
        << "\nentries:";
    for (const auto& entry : entries) out << " " << entry;
    out << "\nlog lines: " << logLines << "\nwrites: " << writes << "\n";
    return out.str();
  }
};

struct Row {
  const char* name;
  Needs needs;
  // Lays out the folder (and the row's root beside it) before the program starts.
  std::function<void(const fs::path& root, const fs::path& folder)> before;
  // Acts as another program once the start-up write is done.
  std::function<void(const fs::path& root, const fs::path& folder)> whileRunning;
  Outcome expected;
};

void writeFile(const fs::path& file, const std::string& content, unsigned mode) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
  fs::permissions(file, static_cast<fs::perms>(mode));
}

// At most `limit` bytes, so that a sparse giant is never read whole.
std::string headOf(const fs::path& file, std::size_t limit = 4096) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return fs::exists(file) ? "<unreadable>" : "<missing>";
  std::string head(limit, '\0');
  in.read(head.data(), static_cast<std::streamsize>(limit));
  head.resize(static_cast<std::size_t>(in.gcount()));
  return head;
}

bool setImmutable(const fs::path& file, bool on) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return done;
}

// Fills the file system that holds `folder` to the last block.
void fillDisk(const fs::path& folder) {
  const int fd = ::open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  const std::string block(4096, 'x');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  while (::write(fd, block.data(), 1) > 0) {
  }
  ::close(fd);
}

bool becomeUnprivileged(const fs::path& root) {
  if (::geteuid() != 0) return true;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (::lchown(entry.path().c_str(), nobody, nobody) != 0) return false;
  }
  return ::lchown(root.c_str(), nobody, nobody) == 0 && ::setgroups(0, nullptr) == 0 &&
         ::setresgid(nobody, nobody, nobody) == 0 && ::setresuid(nobody, nobody, nobody) == 0;
}

bool prepare(const Row& row, const fs::path& root, const fs::path& folder) {
  if (row.needs == Needs::fullDisk) {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) ||
        ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0) {
      return false;
    }
  }
  row.before(root, folder);
  if (row.needs == Needs::fullDisk) fillDisk(folder);
  if (row.needs == Needs::immutable && !setImmutable(folder / "preferences.json", true)) {
    return false;
  }
  switch (row.needs) {
    case Needs::unprivileged:
      return becomeUnprivileged(root);
    case Needs::noPermissions:
      return refuseSystemCall(SYS_fchmod, ENOSYS);
    case Needs::noSwap:
      return refuseSystemCall(SYS_renameat2, ENOSYS);
    default:
      return true;
  }
}

int countLines(int fd) {
  ::lseek(fd, 0, SEEK_SET);
  char buffer[4096];
  int lines = 0;
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    lines += static_cast<int>(std::count(buffer, buffer + n, '\n'));
  }
  return lines;
}

// The new files the store made in the watched folders since `inotify` started watching them.
int countNewFiles(int inotify) {
  alignas(inotify_event) char buffer[64 * 1024];
  int created = 0;
  for (ssize_t n; (n = ::read(inotify, buffer, sizeof buffer)) > 0;) {
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if ((event->mask & IN_CREATE) && event->len > 0 &&
          std::string_view(event->name).ends_with(".tmp")) {
        ++created;
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return created;
}

std::string namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(" " + entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const auto& name : names) joined += name;
  return joined;
}

Outcome observe(const fs::path& folder, int log, int writes) {
  const fs::path file = folder / "preferences.json";
  const fs::path damaged = folder / "preferences.json.damaged";
  Outcome outcome;
  outcome.bytes = headOf(file);
  struct stat st {};
  outcome.mode = ::stat(file.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
  outcome.link = fs::is_symlink(file);
  outcome.damaged = fs::is_directory(damaged) ? "<folder:" + namesIn(damaged) + ">"
                    : fs::exists(damaged)     ? headOf(damaged, 64)
                                              : "<none>";
  std::error_code ec;
  outcome.damagedSize = fs::is_regular_file(damaged) ? fs::file_size(damaged, ec) : 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name != "preferences.json" && name != "preferences.json.damaged" && name != "filler") {
      outcome.entries.push_back(isTempNameFor(file, name) ? "<temp>" : name);
    }
  }
  std::sort(outcome.entries.begin(), outcome.entries.end());
  outcome.logLines = countLines(log);
  outcome.writes = writes;
  return outcome;
}

// Runs the program's use of the store in this process and describes what is left.
std::string runProgram(const Row& row, const fs::path& root, const fs::path& folder) {
  const fs::path file = folder / "preferences.json";
  const int log = ::memfd_create("log", MFD_CLOEXEC);
  ::dup2(log, STDERR_FILENO);
  const int inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  // The store writes beside the file a link leads to, too.
  for (const auto& watched : {folder, root / "dotfiles"}) {
    ::inotify_add_watch(inotify, watched.c_str(), IN_CREATE);
  }
  int writes = 0;
  {
    JobQueue jobs;
    Preferences prefs(file);
    prefs.watch([&jobs](Job job) { jobs.post(std::move(job)); });
    prefs.setInt("interval_seconds", 300);  // the chooser's first selection
    if (row.whileRunning) row.whileRunning(root, folder);
    const auto end = MonoClock::now() + 2s;
    for (auto now = MonoClock::now(); now < end; now = MonoClock::now()) {
      jobs.waitUntilQueued(std::chrono::duration_cast<std::chrono::milliseconds>(end - now));
      jobs.runPending();
    }
    writes = countNewFiles(inotify);
    prefs.save();  // as at exit
  }
  return observe(folder, log, writes).text();
}

// Runs `row` in a child process; what it describes, or why it could not run.
std::string runRow(const Row& row, const fs::path& root) {
  const fs::path folder = root / "app.id";
  fs::create_directories(folder);
  return inChild([&] {
    return prepare(row, root, folder) ? runProgram(row, root, folder)
                                      : std::string("<cannot prepare>");
  });
}

const std::string notes = "my notes\n";
const std::string typo = "{\"interval_seconds\":60 \"mine\":\"precious\"}";
const std::string startupWrite = "{\"interval_seconds\":300}\n";

void linkOver(const fs::path& folder, const fs::path& target) {
  fs::create_symlink(target, folder / "x");
  fs::rename(folder / "x", folder / "preferences.json");  // as mv -T does
}

const Row rows[] = {
    {"full disk",
     Needs::fullDisk,
     [](const fs::path&, const fs::path& folder) {
       writeFile(folder / "preferences.json", "{\"interval_seconds\":60}", 0600);
     },
     nullptr,
     // One failed attempt at start-up and one at exit, each logged once; nothing in between.
     {"{\"interval_seconds\":60}", 0600, false, "<none>", 0, {}, 2, 1}},
    {"immutable file",
     Needs::immutable,
     [](const fs::path&, const fs::path& folder) {
       writeFile(folder / "preferences.json", "{\"interval_seconds\":60}", 0644);
     },
     nullptr,
     {"{\"interval_seconds\":60}", 0644, false, "<none>", 0, {}, 2, 0}},
    {"read-only file",
     Needs::unprivileged,
     [](const fs::path&, const fs::path& folder) {
       writeFile(folder / "preferences.json", "{\"interval_seconds\":60}", 0444);
     },
     nullptr,
     {"{\"interval_seconds\":60}", 0444, false, "<none>", 0, {}, 2, 0}},
    {"unreadable file",
     Needs::unprivileged,
     [](const fs::path&, const fs::path& folder) {
       writeFile(folder / "preferences.json", "{\"interval_seconds\":60}", 0);
     },
     nullptr,
     // The load, the start-up write and the save at exit each say why once.
     {"<unreadable>", 0, false, "<none>", 0, {}, 3, 0}},
    {"link to a foreign file at start",
     Needs::nothing,
     [](const fs::path& root, const fs::path& folder) {
       writeFile(root / "notes.txt", notes, 0644);
       fs::create_symlink(root / "notes.txt", folder / "preferences.json");
     },
     nullptr,
     {notes, 0644, true, "<none>", 0, {}, 3, 0}},
    {"link to a foreign file moved in while running",
     Needs::nothing,
     [](const fs::path& root, const fs::path&) { writeFile(root / "notes.txt", notes, 0644); },
     [](const fs::path& root, const fs::path& folder) { linkOver(folder, root / "notes.txt"); },
     // The reload and the save at exit refuse once each.
     {notes, 0644, true, "<none>", 0, {}, 2, 1}},
    {"link to a preference file",
     Needs::nothing,
     [](const fs::path& root, const fs::path& folder) {
       fs::create_directory(root / "dotfiles");
       writeFile(root / "dotfiles" / "prefs.json", "{\"other\":true}", 0640);
       fs::create_symlink(fs::path("..") / "dotfiles" / "prefs.json", folder / "preferences.json");
     },
     nullptr,
     {"{\"interval_seconds\":300,\"other\":true}\n", 0640, true, "<none>", 0, {}, 0, 1}},
    {"file readable by all",
     Needs::nothing,
     [](const fs::path&, const fs::path& folder) {
       writeFile(folder / "preferences.json", "{\"interval_seconds\":60}", 0644);
     },
     nullptr,
     {startupWrite, 0644, false, "<none>", 0, {}, 0, 1}},
    {"sparse file past the bound",
     Needs::nothing,
     [](const fs::path&, const fs::path& folder) {
       writeFile(folder / "preferences.json", "{\"interval_seconds\":60}", 0644);
       fs::resize_file(folder / "preferences.json", std::uintmax_t{10} << 30);
     },
     nullptr,
     // Kept whole beside it, without a byte copied.
     {startupWrite,
      0644,
      false,
      "{\"interval_seconds\":60}" + std::string(41, '\0'),
      std::uintmax_t{10} << 30,
      {},
      1,
      1}},
    {"damaged file with other members",
     Needs::nothing,
     [](const fs::path&, const fs::path& folder) {
       writeFile(folder / "preferences.json", typo, 0600);
     },
     nullptr,
     {startupWrite, 0600, false, typo, typo.size(), {}, 1, 1}},
    {"file readable by all, where permission bits are refused",
     Needs::noPermissions,
     [](const fs::path&, const fs::path& folder) {
       writeFile(folder / "preferences.json", "{\"interval_seconds\":60}", 0644);
     },
     nullptr,
     // Saved all the same, as the new file is made: owner-only.
     {startupWrite, 0600, false, "<none>", 0, {}, 0, 1}},
    {"file readable by all, on a kernel that cannot swap",
     Needs::noSwap,
     [](const fs::path&, const fs::path& folder) {
       writeFile(folder / "preferences.json", "{\"interval_seconds\":60}", 0644);
     },
     nullptr,
     {startupWrite, 0644, false, "<none>", 0, {}, 0, 1}},
    {"damaged file, a folder at its copy's name",
     Needs::nothing,
     [](const fs::path&, const fs::path& folder) {
       writeFile(folder / "preferences.json", typo, 0600);
       fs::create_directory(folder / "preferences.json.damaged");
       writeFile(folder / "preferences.json.damaged" / "mine.txt", notes, 0600);
     },
     nullptr,
     // The damaged file cannot be kept, so it is not replaced: the load, the start-up write and
     // the save at exit say so once each.
     {typo, 0600, false, "<folder: mine.txt>", 0, {}, 3, 0}},
    {"other files beside it",
     Needs::nothing,
     [](const fs::path&, const fs::path& folder) {
       for (const char* name :
            {".preferences.json.orig", ".preferences.json.swp", ".preferences.json.backup",
             ".preferences.json.Ab12Cd.tmp", ".preferences.json.Ef34Gh.tmp"}) {
         writeFile(folder / name, "{}", 0600);
       }
       // A killed save's leftover from long ago; the other may belong to a running writer.
       fs::last_write_time(folder / ".preferences.json.Ef34Gh.tmp",
                           fs::file_time_type::clock::now() - 10min);
     },
     nullptr,
     {startupWrite,
      0600,
      false,
      "<none>",
      0,
      {".preferences.json.backup", ".preferences.json.orig", ".preferences.json.swp", "<temp>"},
      0,
      1}},
};

bool canRun(Needs needs) {
  return ::geteuid() == 0 || (needs != Needs::fullDisk && needs != Needs::immutable);
}

TEST(PreferencesHazardsTest, WhateverSitsAtThePathNoForeignByteIsLostAndNothingSpins) {
  std::string pattern = (fs::temp_directory_path() / "dnslens-hazards-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path base = pattern;
  fs::permissions(base, fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (!canRun(row.needs)) {
      const char* ci = std::getenv("CI");
      EXPECT_FALSE(ci && std::string(ci) == "true") << "needs root";
      std::printf("skipped without root: %s\n", row.name);
      continue;
    }
    const fs::path root = base / std::to_string(&row - rows);
    fs::create_directories(root);
    EXPECT_EQ(runRow(row, root), row.expected.text());
    if (row.needs == Needs::immutable) setImmutable(root / "app.id" / "preferences.json", false);
  }
  fs::remove_all(base);
}

}  // namespace
}  // namespace kit
