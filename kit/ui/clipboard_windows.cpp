#include "kit/ui/clipboard.h"

namespace kit {

std::string clipboardText(std::string_view text) {
  return crlfLineEnds(text);
}

}  // namespace kit
