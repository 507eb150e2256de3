// The probe's DNS work made with bare calls, as a baseline for the program's own probe: per
// round one getaddrinfo for both families, then one getnameinfo (NI_NAMEREQD) per distinct
// address, one after another in byte-wise order. Prints each round's wall time in ms.
#include <netdb.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace {

std::set<std::string> lookupHost(const char* name) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;  // one entry per address, not one per socket type
  addrinfo* found = nullptr;
  std::set<std::string> addrs;  // std::string orders byte-wise
  if (getaddrinfo(name, nullptr, &hints, &found) != 0) {
    return addrs;
  }
  for (const addrinfo* a = found; a; a = a->ai_next) {
    char text[NI_MAXHOST];
    if (getnameinfo(a->ai_addr, a->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) ==
        0) {
      addrs.insert(text);
    }
  }
  freeaddrinfo(found);
  return addrs;
}

// Reverse lookup of an address text; getaddrinfo turns the text back into a socket address.
void lookupAddr(const std::string& addr) {
  addrinfo hints{};
  hints.ai_flags = AI_NUMERICHOST;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* numeric = nullptr;
  if (getaddrinfo(addr.c_str(), nullptr, &hints, &numeric) != 0) {
    return;
  }
  char name[NI_MAXHOST];
  getnameinfo(numeric->ai_addr, numeric->ai_addrlen, name, sizeof name, nullptr, 0, NI_NAMEREQD);
  freeaddrinfo(numeric);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s NAME ROUNDS\n", argv[0]);
    return 2;
  }
  const int rounds = std::atoi(argv[2]);
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    for (const auto& addr : lookupHost(argv[1])) {
      lookupAddr(addr);
    }
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    std::printf("%.3f\n", took.count());
  }
  return 0;
}
