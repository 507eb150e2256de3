#pragma once

#include <dlfcn.h>

// Functions of a library opened with dlopen at first use, so that start-up links none of it.
namespace kit {

// `fn` set to the function `name` of `library`; false when the library has none.
template <typename Fn>
bool resolveSymbol(void* library, const char* name, Fn& fn) {
  fn = reinterpret_cast<Fn>(dlsym(library, name));
  return fn != nullptr;
}

}  // namespace kit
