#include "probe/resolv_conf.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "kit/core/distinct_list.h"

extern char** environ;

namespace dnslens {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

struct ResolvCase {
  const char* name;
  const char* text;
  Strings servers;
};

// Every case here is also read by glibc itself (GlibcAgreesOnEveryCase), so each expectation
// is what the system resolver really asks.
const ResolvCase resolvCases[] = {
    {"typical",
     "# generated\nsearch example.net\nnameserver 192.0.2.53\nnameserver 2001:db8::53\n"
     "options edns0\n",
     {"192.0.2.53", "2001:db8::53"}},
    {"indented keyword skipped",
     "  nameserver 192.0.2.1\n\tnameserver 192.0.2.2\nnameserver 192.0.2.3\n",
     {"192.0.2.3"}},
    {"glued comment drops the line",
     "nameserver 192.0.2.2#office\nnameserver 192.0.2.3;lab\nnameserver 192.0.2.4\n",
     {"192.0.2.4"}},
    {"comment after a blank is fine", "nameserver 192.0.2.1 # office\n", {"192.0.2.1"}},
    {"host name is no address",
     "nameserver dns.example.net\nnameserver 192.0.2.9\n",
     {"192.0.2.9"}},
    {"CR glued to the address drops the line",
     "nameserver 192.0.2.1\r\nnameserver 192.0.2.2  \r\n",
     {"192.0.2.2"}},
    {"tab separators and trailing blanks",
     "nameserver\t192.0.2.1\t \nnameserver \t 192.0.2.2   \n",
     {"192.0.2.1", "192.0.2.2"}},
    {"scoped IPv6 keeps its zone",
     "nameserver fe80::1%lo\nnameserver FE80::0:2\n",
     {"fe80::1%lo", "fe80::2"}},
    {"five servers, the first three count",
     "nameserver 192.0.2.1\nnameserver 192.0.2.2\nnameserver 192.0.2.3\nnameserver 192.0.2.4\n"
     "nameserver 192.0.2.5\n",
     {"192.0.2.1", "192.0.2.2", "192.0.2.3"}},
    {"skipped lines do not count toward three",
     "nameserver bad\nnameserver 192.0.2.1\nnameserver 192.0.2.2\nnameserver 192.0.2.300\n"
     "nameserver 192.0.2.3\n",
     {"192.0.2.1", "192.0.2.2", "192.0.2.3"}},
    {"a repeat counts toward three but is listed once",
     "nameserver 192.0.2.1\nnameserver 192.0.2.1\nnameserver 192.0.2.2\nnameserver 192.0.2.3\n",
     {"192.0.2.1", "192.0.2.2"}},
    {"classic IPv4 forms",
     "nameserver 127.1\nnameserver 0x7f.0.0.2\nnameserver 010.0.0.1\n",
     {"127.0.0.1", "127.0.0.2", "8.0.0.1"}},
    {"only the first token after the keyword", "nameserver 192.0.2.1 192.0.2.2\n", {"192.0.2.1"}},
    {"keyword must be followed by a blank",
     "nameservers 192.0.2.1\nnameserver\nnameserver#x 192.0.2.2\nnameserver 192.0.2.3",
     {"192.0.2.3"}},
    {"comment lines",
     "#nameserver 192.0.2.1\n; nameserver 192.0.2.2\nnameserver 192.0.2.3\n",
     {"192.0.2.3"}},
    {"IPv4-mapped IPv6", "nameserver ::FFFF:192.0.2.1\n", {"::ffff:192.0.2.1"}},
    {"a zone no interface can have is dropped, the server kept",
     "nameserver fe80::2%\x1b]0;title\x07\nnameserver fe80::3%abcdefghijklmnop\n",
     {"fe80::2", "fe80::3"}},
    {"a zone of other than ASCII is dropped", "nameserver fe80::5%\xc3\xa4th0\n", {"fe80::5"}},
    {"no usable server", "search example.net\nnameserver\nnameserver 192.0.2.1x\n", {}},
};

TEST(ResolvConfTest, ParsesAsGlibcDoes) {
  for (const ResolvCase& c : resolvCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parseResolvConf(c.text), c.servers);
  }
}

TEST(ResolvConfTest, EdgesOfTheLine) {
  using namespace std::string_literals;
  const ResolvCase cases[] = {
      {"empty", "", {}},
      {"no final line feed", "nameserver 192.0.2.1", {"192.0.2.1"}},
      {"an empty zone is dropped", "nameserver fe80::1%\n", {"fe80::1"}},
      {"a zone that names no interface is kept",
       "nameserver fe80::1%nowhere\n",
       {"fe80::1%nowhere"}},
      {"a zone on IPv4 drops the line", "nameserver 192.0.2.1%lo\n", {}},
      {"a zone of fifteen characters is kept",
       "nameserver fe80::1%abcdefghijklmno\n",
       {"fe80::1%abcdefghijklmno"}},
      {"a numeric zone is kept", "nameserver fe80::1%2\n", {"fe80::1%2"}},
      {"a slash, a colon or a percent sign drop the zone",
       "nameserver fe80::1%a/b\nnameserver fe80::2%a:b\nnameserver fe80::3%%lo\n",
       {"fe80::1", "fe80::2", "fe80::3"}},
      {"a DEL drops the zone", "nameserver fe80::4%lo\x7f\n", {"fe80::4"}},
  };
  for (const ResolvCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parseResolvConf(c.text), c.servers);
  }
  // glibc reads each line as a C string, so a NUL ends it.
  EXPECT_EQ(parseResolvConf("nameserver 192.0.2.1\0junk\nnameserver\0 192.0.2.2\n"s),
            Strings{"192.0.2.1"});
  // A zone far longer than any interface name costs the line no length.
  EXPECT_EQ(parseResolvConf("nameserver fe80::1%" + std::string(200000, 'x') + "\n"),
            Strings{"fe80::1"});
}

// A scratch folder, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "dnslens-probe.XXXXXX").string();
    path = mkdtemp(pattern.data()) ? pattern : "";
  }
  ~ScratchDir() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  std::string write(const std::string& name, const std::string& text) const {
    const fs::path file = path / name;
    std::ofstream(file, std::ios::binary) << text;
    return file.string();
  }
  std::string file(const std::string& name) const { return (path / name).string(); }

  fs::path path;
};

struct Spawned {
  int status = -1;  // exit code, or -1 when the program did not exit normally
  std::string out;
};

Spawned runCapturing(const std::string& program, const std::string& arg) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(arg.c_str()), nullptr};
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  Spawned result;
  char chunk[4096];
  for (ssize_t got; (got = read(pipeEnds[0], chunk, sizeof chunk)) > 0;) {
    result.out.append(chunk, static_cast<std::size_t>(got));
  }
  close(pipeEnds[0]);
  int status = 0;
  if (rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    result.status = WEXITSTATUS(status);
  }
  return result;
}

// The servers glibc reads from `text`, as the helper prints them, each once.
Strings glibcServers(const ScratchDir& dir, const std::string& text, int& status) {
  const Spawned run = runCapturing(GLIBC_RESOLV_SERVERS, dir.write("resolv.conf", text));
  status = run.status;
  kit::DistinctList servers;
  std::size_t start = 0;
  for (std::size_t end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1) {
    servers.add(run.out.substr(start, end - start));
  }
  return servers.take();
}

TEST(ResolvConfTest, GlibcAgreesOnEveryCase) {
  const ScratchDir dir;
  int status = 0;
  glibcServers(dir, "nameserver 192.0.2.1\n", status);
  if (status == 77) {
    if (std::getenv("CI") != nullptr && std::string(std::getenv("CI")) == "true") {
      FAIL() << "no mount namespace for the glibc comparison";
    }
    GTEST_SKIP() << "no mount namespace (unshare not permitted): glibc comparison skipped";
  }
  ASSERT_EQ(status, 0);
  for (const ResolvCase& c : resolvCases) {
    SCOPED_TRACE(c.name);
    const Strings glibc = glibcServers(dir, c.text, status);
    ASSERT_EQ(status, 0);
    // With no usable server glibc falls back to the local host; the list stays empty then.
    EXPECT_EQ(glibc, c.servers.empty() ? Strings{"127.0.0.1"} : c.servers);
  }
}

TEST(ResolvConfTest, AnythingButARegularFileReadsAsNothing) {
  const ScratchDir dir;
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  fs::create_directory(dir.path / "folder");
  const std::string target = dir.write("target", "nameserver 192.0.2.1\n");
  fs::create_symlink(target, dir.path / "link");

  EXPECT_FALSE(readResolvConf(dir.file("fifo")));  // would block for ever without a writer
  EXPECT_FALSE(readResolvConf(dir.file("folder")));
  EXPECT_FALSE(readResolvConf(dir.file("missing")));
  EXPECT_FALSE(readResolvConf("/dev/zero"));
  EXPECT_EQ(readResolvConf(dir.file("link")), "nameserver 192.0.2.1\n");
  EXPECT_EQ(readResolvConf(dir.write("empty", "")), "");

  for (const char* name : {"fifo", "folder", "missing"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(resolvConfNameservers({dir.file(name), dir.file("missing")}), Strings{});
  }
}

// A file of any size costs at most the limit: what lies beyond it, and the line it cuts, are
// not read. The files are sparse, so they take no room on disk.
TEST(ResolvConfTest, OnlyTheLinesWithinTheReadLimitCount) {
  const ScratchDir dir;
  const auto sparse = [&](const char* name, const std::string& head, std::uintmax_t size) {
    const std::string path = dir.write(name, head);
    fs::resize_file(path, size);
    return path;
  };
  const std::string servers = "nameserver 192.0.2.1\nnameserver 192.0.2.2\n";
  const std::uintmax_t past = resolvConfReadLimit + 1;
  struct Case {
    const char* name;
    std::string path;
    Strings servers;
  };
  const Case cases[] = {
      {"100 GB, servers first",
       sparse("huge", servers, std::uintmax_t{100} << 30),
       {"192.0.2.1", "192.0.2.2"}},
      {"the limit cuts the last server's line",
       sparse("cut", std::string(resolvConfReadLimit - 20, '#') + "\nnameserver 192.0.2.3\n", past),
       {}},
      {"one long line",
       dir.write("long", "nameserver 192.0.2.1" + std::string(past, ' ') + "\n"),
       {}},
      {"servers after the limit", dir.write("after", std::string(past, '\n') + servers), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(resolvConfNameservers({c.path, dir.file("missing")}), c.servers);
    // Behind the local stub, the upstream file is read under the same limit.
    const std::string stub = dir.write("stub.conf", "nameserver 127.0.0.53\n");
    Strings upstream;
    for (const auto& server : c.servers) upstream.push_back(server + " (via systemd-resolved)");
    EXPECT_EQ(resolvConfNameservers({stub, c.path}),
              c.servers.empty() ? Strings{"127.0.0.53"} : upstream);
  }
}

TEST(ResolvConfTest, ServersBehindTheLocalStub) {
  const ScratchDir dir;
  const std::string upstream = "nameserver 192.0.2.10\nnameserver 2001:db8::10\n";
  struct Case {
    const char* name;
    const char* system;
    std::optional<std::string> upstream;  // none: the file is missing
    Strings servers;
  };
  const Case cases[] = {
      {"stub only",
       "nameserver 127.0.0.53\noptions edns0 trust-ad\n",
       upstream,
       {"192.0.2.10 (via systemd-resolved)", "2001:db8::10 (via systemd-resolved)"}},
      {"stub and its proxy",
       "nameserver 127.0.0.53\nnameserver 127.0.0.54\n",
       upstream,
       {"192.0.2.10 (via systemd-resolved)", "2001:db8::10 (via systemd-resolved)"}},
      {"stub plus another server",
       "nameserver 127.0.0.53\nnameserver 192.0.2.1\n",
       upstream,
       {"127.0.0.53", "192.0.2.1"}},
      {"upstream file empty", "nameserver 127.0.0.53\n", "", {"127.0.0.53"}},
      {"upstream file without a server",
       "nameserver 127.0.0.53\n",
       "search example.net\n",
       {"127.0.0.53"}},
      {"upstream file missing", "nameserver 127.0.0.53\n", std::nullopt, {"127.0.0.53"}},
      {"no server at all", "search example.net\n", upstream, {}},
      {"upstream read as glibc would",
       "nameserver 127.0.0.53\n",
       "nameserver 192.0.2.1#x\nnameserver 192.0.2.2\nnameserver 192.0.2.3\nnameserver "
       "192.0.2.4\nnameserver 192.0.2.5\n",
       {"192.0.2.2 (via systemd-resolved)", "192.0.2.3 (via systemd-resolved)",
        "192.0.2.4 (via systemd-resolved)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string system = dir.write("resolv.conf", c.system);
    std::error_code ignored;
    fs::remove(dir.path / "upstream.conf", ignored);
    if (c.upstream) dir.write("upstream.conf", *c.upstream);
    EXPECT_EQ(resolvConfNameservers({system, dir.file("upstream.conf")}), c.servers);
  }
}

}  // namespace
}  // namespace dnslens
