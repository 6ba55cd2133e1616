#include "text/json_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "text/json_document.h"

namespace tessaly {
namespace {

using nlohmann::json;

// The reference: nlohmann's own writer with the settings the program uses.
std::string reference(const json& value, int indent) {
  return value.dump(indent, ' ', false, json::error_handler_t::replace);
}

std::string written(const json& value, int indent) {
  std::string out;
  append_json(out, value, indent);
  return out;
}

// The inside of the JSON string holding `text`, as nlohmann writes it.
std::string reference_content(const std::string& text) {
  const std::string quoted = reference(json(text), -1);
  return quoted.substr(1, quoted.size() - 2);
}

// Both forms: the text itself, and the text escaped as a string's inside.
void expect_same_as_reference(const json& value, const std::string& label) {
  for (const int indent : {-1, 0, 2, 4}) {
    const std::string expected = reference(value, indent);
    EXPECT_EQ(written(value, indent), expected) << label << " indent " << indent;
    std::string content;
    append_json(content, value, indent, 0, JsonForm::StringContent);
    EXPECT_EQ(content, reference_content(expected)) << label << " indent " << indent;
  }
}

TEST(JsonText, StringsEscapeExactlyLikeTheLibrary) {
  std::string every_control;
  for (char c = 0; c < 0x20; ++c) every_control += c;
  const std::string cases[] = {
      "",
      "plain",
      "quote \" backslash \\ slash / del \x7f",
      every_control,
      "caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x98\x80",
      // Not UTF-8: stray continuation, truncated sequences, overlong forms,
      // surrogates, past U+10FFFF, and a bad byte between good ones.
      "\x80",
      "ab\xc3",
      "\xe2\x9c",
      "\xc0\xaf",
      "\xed\xa0\x80",
      "\xf4\x90\x80\x80",
      "ok\xffok\xfe\xc3\xa9",
  };
  // Long texts go eight bytes at a time: escapes dense enough to outgrow the
  // room made ahead, sequences across word boundaries, and a bad byte after
  // many good ones.
  std::vector<std::string> texts(std::begin(cases), std::end(cases));
  texts.emplace_back();
  for (int i = 0; i < 200; ++i) texts.back().append(every_control);
  texts.emplace_back("1234567\xe2\x9c\x93");
  texts.back().append(40, 'x').append("\xf0\x9f\x98\x80\"\n");
  texts.emplace_back(1000, 'y');
  texts.back().append("\xc3");
  texts.emplace_back(1000, 'y');
  texts.back().append("\xe2\x9c\x93\xc0\xaf").append(30, 'z');
  for (const auto& text : texts) {
    std::string out;
    append_json_string(out, text);
    EXPECT_EQ(out, reference(json(text), -1)) << ::testing::PrintToString(text);
    expect_same_as_reference(json{{text, {text, 1}}}, ::testing::PrintToString(text));
  }
}

// Plain text is checked a word or a block of sixteen at a time, the last
// overlapping the one before: a byte that needs a look is caught at every
// place in texts of every length around both sizes (and the bytes at the
// edges of the plain range, space and DEL, are not mistaken for one).
TEST(JsonText, EveryPlaceOfAnEscapeOrWideCharacterIsSeen) {
  for (const std::string marked :
       {"\"", "\\", "\n", "\x1f", "\xc3\xa9", "\xff", "\x80", " ", "\x7f"}) {
    for (std::size_t length = 1; length <= 50; ++length) {
      for (std::size_t at = 0; at < length; ++at) {
        std::string text(length, 'a');
        text.replace(at, 1, marked);
        std::string out;
        append_json_string(out, text);
        EXPECT_EQ(out, reference(json(text), -1)) << ::testing::PrintToString(text);
        std::string content;
        append_json_string(content, text, JsonForm::StringContent);
        EXPECT_EQ(content, reference_content(reference(json(text), -1)))
            << ::testing::PrintToString(text);
      }
    }
  }
}

TEST(JsonText, NumbersAndNestingMatchTheLibrary) {
  const json cases[] = {
      nullptr,
      true,
      false,
      0,
      -1,
      std::numeric_limits<std::int64_t>::min(),
      std::numeric_limits<std::uint64_t>::max(),
      0.0,
      -0.0,
      120.0,
      0.1,
      1e300,
      5e-324,
      -1.5e-7,
      std::numeric_limits<double>::infinity(),
      std::numeric_limits<double>::quiet_NaN(),
      json::array(),
      json::object(),
      json::array({json::array(), json::object()}),
      {{"b", {{"c", {1, {2, {3}}}}}}, {"a", json::object()}},
  };
  for (const auto& value : cases) expect_same_as_reference(value, value.dump());

  // The last fraction written is reused for the same value only: a value
  // again, then others equal to it as numbers but not in their bits.
  const json again = {0.04, 0.04, 0.0, -0.0, 0.0, 1e-7, 0.04, 5e-324, -5e-324};
  expect_same_as_reference(again, again.dump());

  // Indentation past the 64 spaces a line break is cut from.
  json deep = {{"leaf", 1}};
  for (int level = 0; level < 40; ++level) deep = json::array({deep, level});
  expect_same_as_reference(deep, "40 levels deep");
}

TEST(JsonText, PrettyTextCanStartInsideALargerDocument) {
  const json value = {{"k", {1, 2}}};
  std::string out;
  append_json(out, value, 2, 3);
  EXPECT_EQ(out, "{\n        \"k\": [\n          1,\n          2\n        ]\n      }");
}

TEST(JsonText, EveryConformanceDocumentIsWrittenLikeTheLibrary) {
  const std::filesystem::path suite = JSON_TEST_SUITE_DIR;
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(suite)) {
    std::ifstream file(entry.path(), std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    const auto parsed = parse_json_document(content.str());
    if (!parsed) continue;
    expect_same_as_reference(*parsed, entry.path().filename().string());
    ++checked;
  }
  EXPECT_GT(checked, 90);
}

}  // namespace
}  // namespace tessaly
