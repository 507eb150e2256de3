#include "app/check_words.h"

namespace dnslens {

std::string toldOf(const CheckWords& words, bool sentences) {
  std::string told = words.verdict;
  if (!words.evidence.empty()) told += " \u2014 " + words.evidence;
  if (!sentences) return told;
  for (const std::string* sentence : {&words.consequence, &words.advice}) {
    // Evidence may end in outside text that ends in a full stop.
    if (!sentence->empty()) told += (told.back() == '.' ? " " : ". ") + *sentence;
  }
  return told;
}

std::string lineOf(const CheckWords& words) {
  return words.subject + ": " + toldOf(words, true);
}

std::string headOf(const CheckWords& words) {
  return words.subject + ": " + toldOf(words, false);
}

}  // namespace dnslens
