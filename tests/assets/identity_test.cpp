#include "assets/identity.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kit/core/metadata.h"
#include "kit/ui/application.h"
#include "kit/ui/png.h"

namespace {

std::vector<unsigned char> committedIcon() {
  std::ifstream in(DNSLENS_ICON_512, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Identity, RecordHoldsTheProgramsIdentity) {
  dnslens::registerIdentity();
  const kit::AppMetadata& m = kit::metadata();
  EXPECT_EQ(m.id, "com.corvane.dnslens");
  EXPECT_EQ(m.name, "corvane-dnslens");
  EXPECT_EQ(m.version, "1.1.0");
  EXPECT_EQ(m.build, 1);
  EXPECT_EQ(m.icon.name, "Icon-512.png");
  EXPECT_TRUE(m.release);
  EXPECT_TRUE(m.custom.empty());
  EXPECT_FALSE(m.optIns.has_value());
}

TEST(Identity, EmbeddedIconIsTheCommittedFile) {
  dnslens::registerIdentity();
  const auto embedded = kit::metadata().icon.content;
  const auto file = committedIcon();
  ASSERT_FALSE(file.empty()) << DNSLENS_ICON_512;
  EXPECT_EQ(std::vector<unsigned char>(embedded.begin(), embedded.end()), file);
}

TEST(Identity, EmbeddedIconDecodesToTheWindowIcon) {
  dnslens::registerIdentity();
  const auto icon = kit::decodePng(kit::metadata().icon.content);
  ASSERT_TRUE(icon.has_value());
  ASSERT_EQ(icon->width, 512);
  ASSERT_EQ(icon->height, 512);
  ASSERT_EQ(icon->pixels.size(), 512u * 512u * 4u);
  auto alpha = [&](int x, int y) { return icon->pixels[(y * 512 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(0, 0), 0) << "the margin is transparent";
  EXPECT_EQ(alpha(511, 511), 0);
  EXPECT_EQ(alpha(256, 60), 255) << "the square is opaque";
}

TEST(Identity, DecodingRefusesWhatIsNotAPng) {
  const auto png = committedIcon();
  const std::vector<unsigned char> truncated(png.begin(), png.begin() + png.size() / 2);
  const std::string text = "not an image";
  const struct {
    const char* what;
    std::span<const unsigned char> bytes;
  } cases[] = {
      {"empty", {}},
      {"text", {reinterpret_cast<const unsigned char*>(text.data()), text.size()}},
      {"signature only", {png.data(), 8}},
      {"cut in half", truncated},
  };
  for (const auto& c : cases) EXPECT_FALSE(kit::decodePng(c.bytes).has_value()) << c.what;
}

// The application object and the preference folder follow the registered identifier.
TEST(Identity, ApplicationTakesTheRegisteredIdentifier) {
  char pattern[] = "/tmp/dnslens-identity-XXXXXX";
  const std::filesystem::path home = mkdtemp(pattern);
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  dnslens::registerIdentity();
  {
    kit::Application app;
    EXPECT_EQ(app.id(), dnslens::appId);
    EXPECT_EQ(app.preferences().file(), home / "corvane-kit" / dnslens::appId / "preferences.json");
  }
  unsetenv("XDG_CONFIG_HOME");
  std::filesystem::remove_all(home);
}

}  // namespace
