// Prints how long a label takes to lay out and draw 20 MB of text, as one token and as words:
// the first layout at a width, the same layout again (kept), a headless frame at another
// width (as while the window is resized: the column's width and the scroll area's, less its
// bar, each need their own layout) and the frame after it. Built by CMake as wrap_bench;
// asserts nothing. Run it with bench/wrap.sh.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kit/core/metadata.h"
#include "kit/ui/application.h"
#include "kit/ui/headless.h"
#include "kit/ui/widgets.h"

namespace {

constexpr std::size_t inputBytes = 20u << 20;

double millisecondsOf(const auto& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

std::string words() {
  std::string text;
  text.reserve(inputBytes);
  for (std::uint32_t i = 0; text.size() < inputBytes; ++i) text += "ns" + std::to_string(i) + ' ';
  text.resize(inputBytes);
  return text;
}

void measure(const char* name, std::string text) {
  kit::Application app;
  auto label = std::make_shared<kit::Label>(std::move(text), kit::Wrapping::words);
  app.newWindow("bench").setContent(std::make_shared<kit::VScroll>(label, 300));
  kit::HeadlessScreen screen(app);
  screen.resize({580, 400});
  const kit::Ctx& c = screen.ctx();

  float height = 0;
  const double first = millisecondsOf([&] { height = label->measure(c, 560).y; });
  const double again = millisecondsOf([&] { label->measure(c, 560); });
  const double firstFrame = millisecondsOf([&] { screen.frame(); });
  screen.frame();  // the scroll bar appears, which narrows the text once more
  const double nextFrame = millisecondsOf([&] { screen.frame(); });
  std::printf(
      "%-10s layout %6.1f ms, kept %5.3f ms; frame at a new width %6.1f ms, then %5.2f ms"
      " (%.0f px tall)\n",
      name, first, again, firstFrame, nextFrame, height);
}

}  // namespace

int main() {
  // Reads no preference file of its own: nothing is ever stored under this identifier.
  kit::AppMetadata identity;
  identity.id = "com.corvane.wrap-bench";
  kit::setMetadata(identity);
  std::printf("wrapping 20 MB in a label 560 px wide\n");
  measure("one token", std::string(inputBytes, 'x'));
  measure("words", words());
  return 0;
}
