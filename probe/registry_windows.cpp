#include "probe/registry_windows.h"

#include <algorithm>
#include <vector>

#include "kit/core/utf16_windows.h"

namespace dnslens {

RegOpenResult regOpen(HKEY root, const std::string& path) {
  const auto wide = kit::toUtf16(path);
  if (!wide) return {nullptr, ERROR_INVALID_PARAMETER};
  HKEY key = nullptr;
  const LONG rc = RegOpenKeyExW(root, wide->c_str(), 0, KEY_READ, &key);
  if (rc != ERROR_SUCCESS) return {nullptr, rc};
  return {key, std::nullopt};
}

RegEnumResult regEnumKey(HKEY key, DWORD index) {
  wchar_t name[256] = {};
  DWORD length = 256;
  const LONG rc = RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
  if (rc != ERROR_SUCCESS) return {{}, rc};
  return {kit::fromUtf16(name, std::min<DWORD>(length, 256)), std::nullopt};
}

std::string regString(HKEY key, const std::string& name) {
  const auto wide = kit::toUtf16(name);
  if (!wide) return {};
  DWORD size = 0;
  if (RegQueryValueExW(key, wide->c_str(), nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS ||
      size == 0) {
    return {};
  }
  // Half the byte count rounded up, without the wrap of (size + 1) at the top of the range.
  std::vector<wchar_t> buffer(size / 2 + size % 2, L'\0');
  if (RegQueryValueExW(key, wide->c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()),
                       &size) != ERROR_SUCCESS) {
    return {};
  }
  return kit::fromUtf16(buffer.data(), buffer.size());
}

std::optional<std::uint64_t> regNumber(HKEY key, const std::string& name) {
  const auto wide = kit::toUtf16(name);
  if (!wide) return std::nullopt;
  DWORD type = REG_NONE;
  std::uint64_t number = 0;  // little-endian, so a DWORD fills its low half
  DWORD size = sizeof number;
  if (RegQueryValueExW(key, wide->c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&number),
                       &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  if ((type == REG_DWORD && size == 4) || (type == REG_QWORD && size == 8)) return number;
  return std::nullopt;
}

namespace {

HKEY handleOf(Registry::Key key) {
  return reinterpret_cast<HKEY>(key);
}

}  // namespace

Registry::Opened MachineRegistry::open(const std::string& path) {
  const RegOpenResult opened = regOpen(HKEY_LOCAL_MACHINE, path);
  return {reinterpret_cast<Key>(opened.key), opened.err};
}

Registry::Subkey MachineRegistry::enumKey(Key key, std::uint32_t index) {
  RegEnumResult found = regEnumKey(handleOf(key), index);
  return {std::move(found.name), found.err};
}

std::string MachineRegistry::readString(Key key, const std::string& name) {
  return regString(handleOf(key), name);
}

std::optional<std::uint64_t> MachineRegistry::readNumber(Key key, const std::string& name) {
  return regNumber(handleOf(key), name);
}

void MachineRegistry::close(Key key) {
  RegCloseKey(handleOf(key));  // its return code tells nothing we could act on
}

}  // namespace dnslens
