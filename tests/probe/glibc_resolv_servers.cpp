// Prints the servers glibc's own resolver takes from a resolv.conf file, one a line, in the
// text form parseResolvConf gives. Runs in a private mount namespace with the file
// bind-mounted over /etc/resolv.conf, so the machine's own file is never touched.
// Usage: glibc_resolv_servers <file>. Exits 77 when no mount namespace can be had.
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <resolv.h>
#include <sched.h>
#include <sys/mount.h>

#include <cstdio>
#include <string>

namespace {

constexpr int noNamespace = 77;

// Root gets a mount namespace directly; anyone else may get one inside a user namespace.
bool enterPrivateMounts() {
  if (unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

std::string serverText(const res_state state, int i) {
  char text[INET6_ADDRSTRLEN] = {};
  const sockaddr_in& v4 = state->nsaddr_list[i];
  if (v4.sin_family == AF_INET) return inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
  const sockaddr_in6* v6 = state->_u._ext.nsaddrs[i];
  if (v6 == nullptr) return "?";
  std::string out = inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
  char zone[IF_NAMESIZE] = {};
  if (v6->sin6_scope_id != 0) {
    out += std::string("%") + (if_indextoname(v6->sin6_scope_id, zone) ? zone : "?");
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <resolv.conf file>\n", argv[0]);
    return 2;
  }
  if (!enterPrivateMounts()) {
    std::perror("mount namespace");
    return noNamespace;
  }
  if (mount(argv[1], "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) {
    std::perror("bind mount over /etc/resolv.conf");
    return 1;
  }
  struct __res_state state {};
  if (res_ninit(&state) != 0) {
    std::fprintf(stderr, "res_ninit failed\n");
    return 1;
  }
  for (int i = 0; i < state.nscount; ++i) std::printf("%s\n", serverText(&state, i).c_str());
  res_nclose(&state);
  return 0;
}
