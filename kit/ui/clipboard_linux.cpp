#include "kit/ui/clipboard.h"

namespace kit {

// X11 and Wayland clipboards carry LF line ends.
std::string clipboardText(std::string_view text) {
  return std::string(text);
}

}  // namespace kit
