#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "probe/registry.h"

// Thin UTF-8 wrappers over the registry calls the resolver reader needs, read only. Errors
// are the system's return codes; callers only test whether there was one.
namespace dnslens {

using RegError = std::optional<LONG>;

struct RegOpenResult {
  HKEY key = nullptr;  // valid only without err; the caller closes it with RegCloseKey
  RegError err;
};

struct RegEnumResult {
  std::string name;
  RegError err;  // ERROR_NO_MORE_ITEMS at the end of the list; any code ends a walk alike
};

// RegOpenKeyExW with KEY_READ. A path holding a NUL cannot be passed and is an error.
RegOpenResult regOpen(HKEY root, const std::string& path);

// The name of subkey `index`; names that do not fit 255 units fail.
RegEnumResult regEnumKey(HKEY key, DWORD index);

// The value's bytes read as UTF-16 up to the first NUL, whatever its type; empty on any
// failure.
std::string regString(HKEY key, const std::string& name);

// A REG_DWORD or REG_QWORD value; none for any other type and on any failure.
std::optional<std::uint64_t> regNumber(HKEY key, const std::string& name);

// The registry as the nameserver walk sees it, rooted at HKEY_LOCAL_MACHINE.
class MachineRegistry final : public Registry {
 public:
  Opened open(const std::string& path) override;
  Subkey enumKey(Key key, std::uint32_t index) override;
  std::string readString(Key key, const std::string& name) override;
  std::optional<std::uint64_t> readNumber(Key key, const std::string& name) override;
  void close(Key key) override;
};

}  // namespace dnslens
