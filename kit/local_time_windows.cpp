#include "kit/local_time.h"

namespace kit {

// Windows names its zones in full ("W. Europe Standard Time") and has no abbreviations.
LocalTime localTime(std::time_t t) {
  LocalTime local;
  localtime_s(&local.fields, &t);
  return local;
}

}  // namespace kit
