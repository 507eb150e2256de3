#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "checks/system/system_dns.h"
#include "kit/core/utf16_windows.h"
#include "probe/nameserver_walk.h"
#include "probe/nameservers.h"
#include "probe/registry_windows.h"

namespace dnslens {
namespace {

std::string narrow(const std::wstring& wide) {
  return kit::fromUtf16(wide.c_str(), wide.size());
}

using namespace std::string_literals;

std::string bytesOf(const std::wstring& text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

// Two strings; only the first counts.
const std::string multiString = bytesOf(
    L"192.0.2.4\0"
    L"192.0.2.5\0\0"s);
// A REG_DWORD whose four bytes read as the UTF-16 text "14".
const std::string dwordBytes = bytesOf(L"14"s);

// A key this process creates under HKEY_LOCAL_MACHINE and removes with everything below it.
class ScratchKey {
 public:
  explicit ScratchKey(std::wstring keyPath) : path(std::move(keyPath)) {
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
  }
  ~ScratchKey() {
    RegCloseKey(key);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
  }
  ScratchKey(const ScratchKey&) = delete;
  ScratchKey& operator=(const ScratchKey&) = delete;

  // Creates subkey `name` (empty: this key) and sets `value` to the raw `bytes` of `type`.
  void set(const std::wstring& name, const std::wstring& value, DWORD type,
           const std::string& bytes) {
    HKEY sub = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(key, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
        ERROR_SUCCESS);
    EXPECT_EQ(
        RegSetValueExW(sub, value.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                       static_cast<DWORD>(bytes.size())),
        ERROR_SUCCESS);
    RegCloseKey(sub);
  }
  void setText(const std::wstring& name, const std::wstring& value, const std::wstring& text) {
    set(name, value, REG_SZ, bytesOf(text + L'\0'));
  }

  const std::wstring path;
  HKEY key = nullptr;
};

std::wstring uniquePath(const std::wstring& parent) {
  return parent + L"\\dnslens-test-" + std::to_wstring(GetCurrentProcessId());
}

class RegistryTest : public ::testing::Test {
 protected:
  ScratchKey scratch{uniquePath(L"Software")};
  const std::string scratchPath = narrow(scratch.path);
};

TEST_F(RegistryTest, RegStringReadsAnyTypeAsText) {
  struct ValueCase {
    const char* what;
    DWORD type;
    std::string bytes;
    std::string want;
  };
  const std::vector<ValueCase> cases = {
      {"string", REG_SZ, bytesOf(L"192.0.2.1, 192.0.2.2\0"s), "192.0.2.1, 192.0.2.2"},
      {"non-ASCII", REG_SZ, bytesOf(L"dns.caf\u00e9\0"s), "dns.caf\xc3\xa9"},
      {"string without its NUL", REG_SZ, bytesOf(L"192.0.2.3"), "192.0.2.3"},
      {"multi-string gives its first", REG_MULTI_SZ, multiString, "192.0.2.4"},
      {"dword read as UTF-16", REG_DWORD, dwordBytes, "14"},
      {"odd byte count", REG_BINARY, bytesOf(L"192.0.2.6").substr(0, 17), "192.0.2.6"},
      {"empty", REG_SZ, "", ""},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.what);
    scratch.set(L"", L"Value", c.type, c.bytes);
    EXPECT_EQ(regString(scratch.key, "Value"), c.want);
  }
}

TEST_F(RegistryTest, FailuresAreReported) {
  scratch.setText(L"sub", L"Value", L"text");
  EXPECT_TRUE(regOpen(HKEY_LOCAL_MACHINE, scratchPath + "\\missing").err);
  EXPECT_TRUE(regOpen(HKEY_LOCAL_MACHINE, scratchPath + std::string("\0sub", 4)).err);
  EXPECT_TRUE(regEnumKey(scratch.key, 1).err);  // past the only subkey
  EXPECT_EQ(regString(scratch.key, "missing"), "");
  EXPECT_EQ(regString(scratch.key, std::string("Value\0", 6)), "");

  const RegOpenResult sub = regOpen(HKEY_LOCAL_MACHINE, scratchPath + "\\sub");
  ASSERT_FALSE(sub.err);
  EXPECT_EQ(regString(sub.key, "Value"), "text");
  RegCloseKey(sub.key);
  const RegEnumResult first = regEnumKey(scratch.key, 0);
  EXPECT_FALSE(first.err);
  EXPECT_EQ(first.name, "sub");
}

// The registry lists subkeys sorted by name, so the prefixes fix the order of the walk.
TEST_F(RegistryTest, WalkReadsEveryInterfaceUntilEnumerationFails) {
  scratch.set(L"a-text", L"NameServer", REG_SZ, bytesOf(L"192.0.2.1, 192.0.2.2"));
  scratch.setText(L"a-text", L"DhcpNameServer", L"192.0.2.3 192.0.2.1");
  scratch.set(L"b-multi", L"DhcpNameServer", REG_MULTI_SZ, multiString);
  scratch.set(L"c-dword", L"NameServer", REG_DWORD, dwordBytes);
  scratch.set(L"d-odd", L"NameServer", REG_BINARY, bytesOf(L"192.0.2.6").substr(0, 17));
  scratch.setText(L"e-caf\u00e9", L"NameServer", L"192.0.2.7");
  scratch.setText(L"f-none", L"Other", L"192.0.2.8");
  const std::wstring tooLong = L"g-" + std::wstring(254, L'x');  // 256 units: no room for NUL
  scratch.setText(tooLong, L"NameServer", L"192.0.2.9");
  scratch.setText(L"h-after", L"NameServer", L"192.0.2.10");

  EXPECT_TRUE(regEnumKey(scratch.key, 6).err);
  MachineRegistry registry;
  EXPECT_EQ(walkNameservers(registry, scratchPath),
            (std::vector<std::string>{"192.0.2.1", "192.0.2.2", "192.0.2.3", "192.0.2.4", "14",
                                      "192.0.2.6", "192.0.2.7"}));
}

TEST_F(RegistryTest, RegNumberReadsDwordsAndQwordsOnly) {
  struct NumberCase {
    const char* what;
    DWORD type;
    std::string bytes;
    std::optional<std::uint64_t> want;
  };
  const std::uint64_t big = 0x1122334455667788;
  const std::uint32_t small = 0x11;
  const std::string qword(reinterpret_cast<const char*>(&big), sizeof big);
  const std::string dword(reinterpret_cast<const char*>(&small), sizeof small);
  const std::vector<NumberCase> cases = {
      {"qword", REG_QWORD, qword, big},
      {"dword", REG_DWORD, dword, small},
      {"eight bytes that are no qword", REG_BINARY, qword, std::nullopt},
      {"text", REG_SZ, bytesOf(L"1\0"s), std::nullopt},
      {"qword too short", REG_QWORD, dword, std::nullopt},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.what);
    scratch.set(L"", L"Value", c.type, c.bytes);
    EXPECT_EQ(regNumber(scratch.key, "Value"), c.want);
  }
  EXPECT_EQ(regNumber(scratch.key, "missing"), std::nullopt);
}

// Values written as an administrator would, with reg.exe, reach the transport text.
TEST(SystemDnsTest, DohSettingsWrittenWithRegAreRead) {
  const std::wstring dnscache = L"SYSTEM\\CurrentControlSet\\Services\\Dnscache";
  ScratchKey iface(uniquePath(dnscache + L"\\InterfaceSpecificParameters"));
  ScratchKey known(dnscache + L"\\Parameters\\DohWellKnownServers\\192.0.2.71");
  const std::string servers = narrow(L"HKLM\\" + iface.path) + "\\DohInterfaceSettings\\Doh\\";
  const auto reg = [](const std::string& args) {
    return std::system(("reg add \"" + args + " /f >nul").c_str());
  };
  ASSERT_EQ(reg(servers + "192.0.2.71\" /v DohFlags /t REG_QWORD /d 1"), 0);
  ASSERT_EQ(reg(servers + "192.0.2.72\" /v DohFlags /t REG_QWORD /d 0"), 0);
  ASSERT_EQ(reg(narrow(L"HKLM\\" + known.path) +
                "\" /v Template /t REG_SZ /d https://doh.example/dns-query"),
            0);

  const SystemDnsFacts facts =
      observeSystemDns("example.test", {"192.0.2.71", "192.0.2.72", "192.0.2.73"});
  EXPECT_EQ(facts.transport.text,
            "DNS over HTTPS (automatic template) for 192.0.2.71; plain text to 192.0.2.72 and "
            "192.0.2.73");
  EXPECT_EQ(facts.transport.transport, Transport::plain);
  EXPECT_EQ(facts.stubValidates, std::nullopt);
  EXPECT_EQ(observeSystemDns("example.test", {"192.0.2.71"}).transport,
            (TransportFinding{Transport::encrypted,
                              "DNS over HTTPS (automatic template) for 192.0.2.71"}));
}

TEST(ConfiguredNameserversTest, ReadsTheSystemInterfaces) {
  ScratchKey iface(
      uniquePath(L"SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces"));
  iface.setText(L"", L"NameServer", L"198.51.100.201,198.51.100.202");
  iface.setText(L"", L"DhcpNameServer", L"198.51.100.203");
  const std::vector<std::string> found = configuredNameservers();
  const std::vector<std::string> ours = {"198.51.100.201", "198.51.100.202", "198.51.100.203"};
  EXPECT_NE(std::search(found.begin(), found.end(), ours.begin(), ours.end()), found.end())
      << ::testing::PrintToString(found);
}

}  // namespace
}  // namespace dnslens
