#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace dnslens {

// The registry as the walks read it, from HKEY_LOCAL_MACHINE down: a seam, so that the same
// walk runs over the real registry on Windows (MachineRegistry) and over a fake in the Linux
// tests. Errors are the system's return codes; the walk only tests whether there was one.
class Registry {
 public:
  using Key = std::uintptr_t;  // the system's key handle, as a number
  struct Opened {
    Key key = 0;  // valid only without err; closed with close()
    std::optional<long> err;
  };
  struct Subkey {
    std::string name;
    std::optional<long> err;  // set at the end of the list and on any failure
  };

  virtual ~Registry() = default;
  virtual Opened open(const std::string& path) = 0;
  virtual Subkey enumKey(Key key, std::uint32_t index) = 0;
  // The value as text; empty on any failure.
  virtual std::string readString(Key key, const std::string& name) = 0;
  // A REG_DWORD or REG_QWORD value; none for any other type and on any failure.
  virtual std::optional<std::uint64_t> readNumber(Key key, const std::string& name) = 0;
  virtual void close(Key key) = 0;
};

// Closes a successfully opened key when its scope ends, so no path out of the walk leaks one.
class OpenKey {
 public:
  OpenKey(Registry& registry, Registry::Key key) : registry_(registry), key_(key) {}
  ~OpenKey() { registry_.close(key_); }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  Registry::Key get() const { return key_; }

 private:
  Registry& registry_;
  Registry::Key key_;
};

}  // namespace dnslens
