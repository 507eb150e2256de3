// Times the configured-resolver reader and the probe's address de-duplication on large
// inputs: 20 MB resolv.conf files (distinct servers; lines that are all skipped; one 20 MB
// token), sparse files of 2 GB and 100 GB, as /etc/resolv.conf and as the file behind
// systemd-resolved's stub, and a forward answer of a million addresses. Prints the median of
// a few rounds in ms and the peak resident memory. Usage: large_input <scratch folder>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "probe/probe.h"
#include "probe/resolv_conf.h"

namespace {

using namespace std::chrono;
constexpr std::size_t inputBytes = 20 * 1000 * 1000;
constexpr int rounds = 5;

std::string addressOf(std::size_t i) {
  return std::to_string(10 + i / 65536 % 240) + "." + std::to_string(i / 256 % 256) + "." +
         std::to_string(i % 256) + "." + std::to_string(1 + i / 16 % 250);
}

// Lines made by `line(i)` until the text reaches 20 MB.
std::string repeated(const std::function<std::string(std::size_t)>& line) {
  std::string text;
  for (std::size_t i = 0; text.size() < inputBytes; ++i) text += line(i);
  return text;
}

double medianMs(const std::function<std::size_t()>& work, std::size_t& size) {
  std::vector<double> ms;
  for (int i = 0; i < rounds; ++i) {
    const auto start = steady_clock::now();
    size = work();
    ms.push_back(duration<double, std::milli>(steady_clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

// Answers the forward lookup with `addrs`; reverse lookups fail at once.
class TableResolver final : public dnslens::Resolver {
 public:
  explicit TableResolver(std::vector<std::string> addrs) : addrs_(std::move(addrs)) {}
  dnslens::HostLookup lookupHost(const std::string&, const kit::Deadline&) override {
    return {addrs_, std::nullopt};
  }
  dnslens::AddrLookup lookupAddr(const std::string&, const kit::Deadline&) override {
    return {{}, dnslens::reasonNoSuchHost};
  }

 private:
  std::vector<std::string> addrs_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <scratch folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  std::printf("%-36s %10s %10s\n", "input", "median ms", "servers");
  // Sparse: the size costs no disk, and a reader that sized a buffer from it would show.
  const std::string stub = folder + "/stub.conf";
  std::ofstream(stub, std::ios::binary) << "nameserver 127.0.0.53\n";
  for (const std::uintmax_t gigabytes : {2, 100}) {
    const std::string path = folder + "/sparse.conf";
    std::ofstream(path, std::ios::binary) << "nameserver 192.0.2.1\n";
    std::filesystem::resize_file(path, gigabytes << 30);
    for (const bool behindStub : {false, true}) {
      std::size_t servers = 0;
      const double ms = medianMs(
          [&] {
            const dnslens::ResolvConfPaths paths = behindStub
                                                       ? dnslens::ResolvConfPaths{stub, path}
                                                       : dnslens::ResolvConfPaths{path, "/x"};
            return dnslens::resolvConfNameservers(paths).size();
          },
          servers);
      const std::string name = std::string(behindStub ? "upstream file" : "resolv.conf") + ", " +
                               std::to_string(gigabytes) + " GB sparse";
      std::printf("%-36s %10.1f %10zu\n", name.c_str(), ms, servers);
    }
  }

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak resident memory after the sparse files: %.1f MiB\n", usage.ru_maxrss / 1024.0);

  const struct {
    const char* name;
    std::string text;
  } files[] = {
      {"distinct servers",
       repeated([](std::size_t i) { return "nameserver " + addressOf(i) + "\n"; })},
      {"lines all skipped", repeated([](std::size_t i) {
         return "nameserver host-" + std::to_string(i) + ".example\n";
       })},
      {"one token", "nameserver " + std::string(inputBytes, '7') + "\n"},
  };
  for (const auto& file : files) {
    const std::string path = folder + "/resolv.conf";
    std::ofstream(path, std::ios::binary) << file.text;
    std::size_t servers = 0;
    const double ms = medianMs(
        [&] {
          return dnslens::resolvConfNameservers({path, folder + "/missing"}).size();
        },
        servers);
    std::printf("resolv.conf, 20 MB, %-16s %10.1f %10zu\n", file.name, ms, servers);
  }

  std::vector<std::string> answer;
  for (std::size_t i = 0; i < 1000000; ++i) answer.push_back(addressOf(i % 600000));
  std::size_t distinct = 0;
  const double ms = medianMs(
      [&] {
        TableResolver resolver(answer);
        const auto result = dnslens::performLookup(kit::Deadline::after(hours(1)), resolver, [] {
          return std::vector<dnslens::ConfiguredResolver>{};
        });
        return result.ips.size();
      },
      distinct);
  std::printf("%-36s %10.1f %10zu\n", "probe, 1,000,000 addresses", ms, distinct);
  return 0;
}
