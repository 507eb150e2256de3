#include "kit/ui/application.h"

#include "kit/core/metadata.h"
#include "kit/core/preference_file.h"

namespace kit {

Application::Application() : id_(metadata().id), preferences_(preferencesFile(id_)) {
  preferences_.watch([this](Job job) { post(std::move(job)); });
}

Window& Application::newWindow(std::string title) {
  window_ = std::make_unique<Window>(std::move(title));
  return *window_;
}

void Application::wakeLoop() const {
  if (const auto waker = waker_.load()) waker();
}

}  // namespace kit
