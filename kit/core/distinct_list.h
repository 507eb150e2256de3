#pragma once

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kit {

// Texts in first-seen order, each once (exact text equality). A hash set keeps adding linear
// in the input, however long the list grows.
class DistinctList {
 public:
  void add(std::string text) {
    if (seen_.insert(text).second) list_.push_back(std::move(text));
  }
  std::vector<std::string> take() { return std::move(list_); }

 private:
  std::unordered_set<std::string> seen_;
  std::vector<std::string> list_;
};

}  // namespace kit
