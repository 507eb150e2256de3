#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace kit {

// What `run` says, run in a forked child of its own: a test that changes the process for
// good (a refused system call, a dropped privilege) leaves the runner as it was.
inline std::string inChild(const std::function<std::string()>& run) {
  int report[2];
  if (::pipe(report) != 0) return "<no pipe>";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    const std::string text = run();
    [[maybe_unused]] const auto sent = ::write(report[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(report[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  ::close(report[0]);
  ::waitpid(child, nullptr, 0);
  return text;
}

}  // namespace kit
