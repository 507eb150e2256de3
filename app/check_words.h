#pragma once

#include <string>

// The shape every check's line has, whichever check it tells of.
namespace dnslens {

// What a check's line says, in its order: what it is about and its verdict, the evidence, and
// for a bad result what that means and what to do. Each of the last two is a whole sentence.
struct CheckWords {
  std::string subject;  // "8.8.8.8 (Google Public DNS)", "DNSSEC"
  std::string verdict;  // "intercepted", "validated by systemd-resolved"
  std::string evidence = {};
  std::string consequence = {};
  std::string advice = {};
};

// What follows the subject: "verdict — evidence", and with `sentences` what it means and what
// to do.
std::string toldOf(const CheckWords& words, bool sentences);
// "subject: verdict — evidence. Consequence. Advice."
std::string lineOf(const CheckWords& words);
// The line without its sentences, as a notice lists it.
std::string headOf(const CheckWords& words);

}  // namespace dnslens
