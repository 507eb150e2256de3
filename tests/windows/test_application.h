#pragma once

#include <filesystem>
#include <system_error>

#include "kit/core/metadata.h"
#include "kit/core/preference_file.h"
#include "kit/ui/application.h"

// A real application object under an identity of the tests' own, whose preference folder in
// the Wine prefix goes when the test ends.
class TestApplication {
 public:
  kit::Application& operator*() { return app_; }
  kit::Application* operator->() { return &app_; }

 private:
  struct Identity {
    Identity() {
      kit::AppMetadata identity;
      identity.id = "org.example.kit-windows-test";
      kit::setMetadata(identity);
    }
    ~Identity() {
      const std::filesystem::path folder = kit::preferencesFile(kit::metadata().id).parent_path();
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
      std::filesystem::remove(folder.parent_path(), ignored);  // only when nothing else is there
    }
  };
  Identity identity_;  // first, so that it goes last: a running store would make the folder again
  kit::Application app_;
};
