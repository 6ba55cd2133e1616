#include "engine/result.h"

#include <gtest/gtest.h>

#include <string>
#include <system_error>

namespace tessaly {
namespace {

// A system category as Wine and some Windows installations present it: the
// error classes are known, the texts are not.
class TextlessCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "textless"; }
  std::string message(int /*value*/) const override { return "textless error"; }
  std::error_condition default_error_condition(int value) const noexcept override {
    return value == kAddressInUse ? std::errc::address_in_use : std::error_condition(value, *this);
  }
  static constexpr int kAddressInUse = 10048;
};

const TextlessCategory textless_category;

TEST(Result, OsErrorNamesTheTextKindAndCode) {
  struct Case {
    const char* name;
    std::error_code code;
    std::string message;
    std::string diagnostic;
  };
  const int in_use = static_cast<int>(std::errc::address_in_use);
  const std::string in_use_text = std::generic_category().message(in_use);
  const Case cases[] = {
      {"system text", std::make_error_code(std::errc::address_in_use), in_use_text,
       in_use_text + " (kind: AddrInUse, os error " + std::to_string(in_use) + ")"},
      {"no text, known kind", std::error_code(TextlessCategory::kAddressInUse, textless_category),
       "Address already in use", "Address already in use (kind: AddrInUse, os error 10048)"},
      {"no text, unknown kind", std::error_code(77777, textless_category), "Unknown system error",
       "Unknown system error (kind: Other, os error 77777)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Error error = os_error(c.code);
    EXPECT_EQ(error.message, c.message);
    EXPECT_EQ(error.describe(), c.diagnostic);
  }
}

}  // namespace
}  // namespace tessaly
