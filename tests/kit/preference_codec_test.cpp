#include "kit/core/preference_codec.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace kit {
namespace {

// What the store writes for `text`, or "<damaged>".
std::string rendered(const std::string& text) {
  const auto object = PreferenceObject::parse(text);
  return object ? object->render() : "<damaged>";
}

std::string nested(std::size_t depth) {
  return "{\"a\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
}

// A valid text of exactly `size` bytes: one string member padded out.
std::string ofSize(std::size_t size) {
  const std::string frame = "{\"a\":\"\"}";
  return "{\"a\":\"" + std::string(size - frame.size(), 'x') + "\"}";
}

TEST(PreferenceCodecTest, ParsesTheFirstObjectAndRendersItInTheStoresForm) {
  struct Row {
    std::string text;
    std::string expected;
  };
  const Row rows[] = {
      {"{}", "{}\n"},
      {" {\n \"b\" : 1 ,\t\"a\": [true, null, \"s\", {}] }\n",
       "{\"a\":[true,null,\"s\",{}],\"b\":1}\n"},
      // Ascending byte order: upper case, underscore, lower case, then multi-byte UTF-8.
      {"{\"\xC3\xA9\":1,\"a\":2,\"_\":3,\"Z\":4}", "{\"Z\":4,\"_\":3,\"a\":2,\"\xC3\xA9\":1}\n"},
      {"{\"a\":{\"z\":1,\"y\":2}}", "{\"a\":{\"y\":2,\"z\":1}}\n"},
      {"{\"a\":1,\"a\":2}", "{\"a\":2}\n"},
      {"{\"q\":\"a\\\"b\\\\c\\u0001\\n\\u00e9\"}", "{\"q\":\"a\\\"b\\\\c\\u0001\\n\xC3\xA9\"}\n"},
      {"\xEF\xBB\xBF{\"a\":1}", "{\"a\":1}\n"},
      // Only the first value counts; what follows is its writer's business.
      {"{\"a\":1} and trailing text", "{\"a\":1}\n"},
      {"{\"a\":1}{\"b\":2}", "{\"a\":1}\n"},
      // Numbers: floating point, written back in the shortest form; integers a double would
      // round are kept as written.
      {"{\"n\":[600,1e3,60.9,-0.5,-0,1.5e-7,1e300]}",
       "{\"n\":[600,1000,60.9,-0.5,0,1.5e-07,1e+300]}\n"},
      // A number beyond a double leaves the file readable and is kept as written, in a
      // string or not.
      {"{\"n\":[1e309,-1E400,2.5e999999,1],\"s\":\"1e309\",\"z\":false}",
       "{\"n\":[1e309,-1E400,2.5e999999,1],\"s\":\"1e309\",\"z\":false}\n"},
      {"{\"q\":\"a\\\"1e309\",\"n\":1e309}", "{\"n\":1e309,\"q\":\"a\\\"1e309\"}\n"},
      {"{\"n\":[9007199254740992,9007199254740993,-9223372036854775809,"
       "123456789012345678901234567890]}",
       "{\"n\":[9007199254740992,9007199254740993,-9223372036854775809,"
       "123456789012345678901234567890]}\n"},
      // The bounds, at and one past them.
      {nested(PreferenceObject::maxNesting), nested(PreferenceObject::maxNesting) + "\n"},
      {nested(PreferenceObject::maxNesting + 1), "<damaged>"},
      {ofSize(PreferenceObject::maxTextBytes), ofSize(PreferenceObject::maxTextBytes) + "\n"},
      {ofSize(PreferenceObject::maxTextBytes + 1), "<damaged>"},
      // Damaged, or not an object.
      {"", "<damaged>"},
      {"  \n", "<damaged>"},
      {"[1]", "<damaged>"},
      {"\"text\"", "<damaged>"},
      {"60", "<damaged>"},
      {"not json", "<damaged>"},
      {"{\"a\":1,", "<damaged>"},
      {"{\"a\":01e400}", "<damaged>"},
      {"{\"a\":1e400", "<damaged>"},
      {"{\"s\":\"\xFF\"}", "<damaged>"},
      {std::string("{\"a\":1\0}", 8), "<damaged>"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(rendered(row.text), row.expected) << row.text.substr(0, 80);
  }
}

TEST(PreferenceCodecTest, ReadsIntegersAndBooleansOrFallsBack) {
  struct Row {
    std::string value;
    std::int64_t integer;  // intOr(…, 7)
    bool boolean;          // boolOr(…, false)
  };
  const Row rows[] = {
      {"60", 60, false},
      {"60.9", 60, false},
      {"-2.5", -2, false},
      {"-9223372036854775808", INT64_MIN, false},
      {"9223372036854775807", INT64_MAX, false},
      {"9223372036854775808", 7, false},
      {"-9223372036854775809", 7, false},
      {"1e300", 7, false},
      {"1e309", 7, false},
      {"true", 7, true},
      {"false", 7, false},
      {"\"60\"", 7, false},
      {"\"true\"", 7, false},
      {"null", 7, false},
      {"[1]", 7, false},
      {"{}", 7, false},
  };
  for (const auto& row : rows) {
    const auto object = PreferenceObject::parse("{\"k\":" + row.value + "}");
    ASSERT_TRUE(object) << row.value;
    EXPECT_EQ(object->intOr("k", 7), row.integer) << row.value;
    EXPECT_EQ(object->boolOr("k", false), row.boolean) << row.value;
    EXPECT_EQ(object->intOr("absent", 7), 7);
    EXPECT_TRUE(object->boolOr("absent", true));
  }
}

// A switch written 0, "false" or null used to read as on, running what it turns off.
TEST(PreferenceCodecTest, ASwitchIsOnlyOnWhenAbsentOrTrue) {
  struct Row {
    std::string value;
    bool on;
  };
  const Row rows[] = {
      {"true", true},       {"false", false},         {"0", false},     {"1", false},
      {"\"false\"", false}, {"\"true\"", false},      {"null", false},  {"[false]", false},
      {"[true]", false},    {"{\"a\":false}", false}, {"1e309", false},
  };
  for (const auto& row : rows) {
    const auto object = PreferenceObject::parse("{\"k\":" + row.value + "}");
    ASSERT_TRUE(object) << row.value;
    EXPECT_EQ(object->switchOn("k"), row.on) << row.value;
    EXPECT_TRUE(object->switchOn("absent"));
  }
}

TEST(PreferenceCodecTest, SettingAnIntegerIsAChangeUnlessThatIntegerIsStored) {
  auto object = PreferenceObject::parse("{\"read\":300}");
  ASSERT_TRUE(object);
  EXPECT_TRUE(object->setInt("read", 300)) << "a number read from text is floating point";
  EXPECT_FALSE(object->setInt("read", 300));
  EXPECT_TRUE(object->setInt("read", 301));
  EXPECT_TRUE(object->setInt("new", -1));
  EXPECT_EQ(object->render(), "{\"new\":-1,\"read\":301}\n");
}

TEST(PreferenceCodecTest, MergingTakesTheOtherVersionExceptPinnedMembers) {
  using Merge = PreferenceObject::Merge;
  struct Row {
    Merge how;
    std::string other;
    std::set<std::string> pinned;
    std::string expected;  // merged into {"a":1,"b":2}
  };
  const Row rows[] = {
      {Merge::addOrReplace, "{\"b\":3,\"c\":4}", {}, "{\"a\":1,\"b\":3,\"c\":4}\n"},
      {Merge::addOrReplace, "{\"b\":3,\"c\":4}", {"b"}, "{\"a\":1,\"b\":2,\"c\":4}\n"},
      {Merge::addOrReplace, "{}", {}, "{\"a\":1,\"b\":2}\n"},
      {Merge::mirror, "{\"b\":3,\"c\":4}", {}, "{\"b\":3,\"c\":4}\n"},
      {Merge::mirror, "{\"b\":3,\"c\":4}", {"a"}, "{\"a\":1,\"b\":3,\"c\":4}\n"},
      {Merge::mirror, "{\"b\":3,\"c\":4}", {"b"}, "{\"b\":2,\"c\":4}\n"},
      {Merge::mirror, "{}", {}, "{}\n"},
      {Merge::mirror, "{}", {"a", "b"}, "{\"a\":1,\"b\":2}\n"},
  };
  for (const auto& row : rows) {
    auto store = PreferenceObject::parse("{\"a\":1,\"b\":2}");
    auto other = PreferenceObject::parse(row.other);
    ASSERT_TRUE(store && other);
    store->merge(std::move(*other), row.how,
                 [&row](const std::string& name) { return row.pinned.contains(name); });
    EXPECT_EQ(store->render(), row.expected)
        << (row.how == Merge::mirror ? "mirror " : "add ") << row.other;
  }
}

}  // namespace
}  // namespace kit
