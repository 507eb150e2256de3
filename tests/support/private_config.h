#pragma once

#include <cstdlib>
#include <filesystem>

#include "kit/core/metadata.h"

// A private configuration folder, and the identity the application objects made in a test take.
class PrivateConfig {
 public:
  PrivateConfig() {
    char pattern[] = "/tmp/kit-test-XXXXXX";
    home_ = mkdtemp(pattern);
    setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
    kit::AppMetadata identity;
    identity.id = "org.example.kit-test";
    kit::setMetadata(identity);
  }
  ~PrivateConfig() {
    unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(home_);
  }

 private:
  std::filesystem::path home_;
};
