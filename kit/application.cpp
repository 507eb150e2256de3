#include "kit/application.h"

#include <GLFW/glfw3.h>

#include "kit/metadata.h"

namespace kit {

Application::Application() : id_(metadata().id), preferences_(preferencesFile(id_)) {
  preferences_.watch([this](Job job) { post(std::move(job)); });
}

Window& Application::newWindow(std::string title) {
  window_ = std::make_unique<Window>(std::move(title));
  return *window_;
}

void Application::wake() {
  // Before the loop runs, jobs simply wait for its first turn.
  if (looping_.load()) glfwPostEmptyEvent();
}

}  // namespace kit
